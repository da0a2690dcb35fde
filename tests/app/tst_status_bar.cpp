// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/StatusBar.h"

#include <QDateTime>
#include <QImage>
#include <QLocale>
#include <QTest>

using namespace kelvaro;

namespace {

using Style = StatusBar::PanelStyle;

// Tests the StatusBar widget in three respects: the text and enabled state it keeps per panel, how
// that state is painted, and the clock text of its date and time panels. Painting is checked in
// two ways, by comparing grabbed images of a panel and by counting paint events while the event
// loop runs. Panels are described by a width, a style, a text and an enabled flag, and are
// addressed by numbers from 1. The clock tests allow for time passing and for the locale's
// formats.
QList<StatusBar::Panel> threePanels()
{
    return {{1200, Style::Text, QStringLiteral("COM1"), true},
            {3000, Style::Date, {}, true},
            {3000, Style::Time, {}, true}};
}

// Counts the repaints a widget gets.
class PaintCounter : public QObject
{
    Q_OBJECT

public:
    int paints = 0;

protected:
    // Sees events before the widget does. Returning false passes them on, so the bar still paints
    // as usual.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// grab() renders at once, without the event loop and without the bar being shown, so the image
// reflects the state at this moment.
QImage panelImage(StatusBar& bar, int panel)
{
    return bar.grab(bar.panelRect(panel)).toImage();
}

} // namespace

class TestStatusBar : public QObject
{
    Q_OBJECT

private slots:
    void textAndEnabledStatePerPanel();
    void disabledPanelIsDimmed();
    void newTextIsPaintedByTheEventLoop();
    void dateAndTimePanelsShowTheClock();
    void clockTextFitsANarrowPanel();
};

void TestStatusBar::textAndEnabledStatePerPanel()
{
    StatusBar bar({{650, Style::Text, {}, true}, {3500, Style::Text, QStringLiteral("a"), true}});
    bar.setPanelText(2, QStringLiteral("一般電話回線（トーン）"));
    bar.setPanelEnabled(1, false);
    QCOMPARE(bar.panelText(1), QString());
    QCOMPARE(bar.panelText(2), QStringLiteral("一般電話回線（トーン）"));
    QVERIFY(!bar.isPanelEnabled(1));
    QVERIFY(bar.isPanelEnabled(2));

    // Panel numbers start at 1; others change nothing.
    bar.setPanelText(0, QStringLiteral("x"));
    bar.setPanelText(3, QStringLiteral("x"));
    QCOMPARE(bar.panelText(1), QString());
    QCOMPARE(bar.panelText(2), QStringLiteral("一般電話回線（トーン）"));

    // Panels stand side by side from the left, in their order.
    bar.resize(bar.sizeHint());
    QCOMPARE(bar.panelRect(1).left(), 0);
    // QRect::right() is the last column inside the rectangle, so a greater left edge means that
    // the panels do not overlap.
    QVERIFY(bar.panelRect(2).left() > bar.panelRect(1).right());
    // The widths given are 650 and 3500, a ratio of about 5.4; asking for more than 4 leaves room
    // for rounding and margins.
    QVERIFY(bar.panelRect(2).width() > 4 * bar.panelRect(1).width());
}

void TestStatusBar::disabledPanelIsDimmed()
{
    StatusBar bar({{1500, Style::Text, QStringLiteral("#付加"), true}});
    // Gives the bar its layout size before panels are grabbed; the later images must have the same
    // size to be comparable.
    bar.resize(bar.sizeHint());
    const QImage enabled = panelImage(bar, 1);
    bar.setPanelEnabled(1, false);
    const QImage disabled = panelImage(bar, 1);
    bar.setPanelText(1, QString());
    const QImage empty = panelImage(bar, 1);

    QVERIFY(enabled != disabled);
    // The dimmed text is still drawn, just differently.
    QVERIFY(disabled != empty);

    bar.setPanelText(1, QStringLiteral("#付加"));
    bar.setPanelEnabled(1, true);
    // Going back to the first text and state must give the same pixels, so dimming leaves no
    // trace.
    QCOMPARE(panelImage(bar, 1), enabled);
}

void TestStatusBar::newTextIsPaintedByTheEventLoop()
{
    StatusBar bar(threePanels());
    bar.resize(bar.sizeHint());
    bar.show();
    // A window that is not exposed gets no paint events, so counting has to wait for this.
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    PaintCounter counter;
    bar.installEventFilter(&counter);
    // Lets paints still pending from showing the window happen now, so they are not taken for the
    // effect of the new text.
    QCoreApplication::processEvents();
    const int before = counter.paints;

    // A running call only yields to the event loop; that must be enough.
    bar.setPanelText(1, QStringLiteral("ﾓﾃﾞﾑﾁｪｯｸ中．．．"));
    // Runs the event loop until the count rises or the time is up; the test asks for no repaint
    // itself.
    QTRY_VERIFY(counter.paints > before);
    // A new baseline, so the change of the enabled state has to cause a paint of its own.
    const int afterText = counter.paints;
    bar.setPanelEnabled(1, false);
    QTRY_VERIFY(counter.paints > afterText);
}

void TestStatusBar::dateAndTimePanelsShowTheClock()
{
    StatusBar bar(threePanels());
    const QLocale locale;
    // The clock is read on both sides of the panel texts. If the minute turns from 10:59 to 11:00
    // in between, either text is accepted.
    const QDateTime before = QDateTime::currentDateTime();
    const QString date = bar.panelText(2);
    const QString time = bar.panelText(3);
    const QDateTime after = QDateTime::currentDateTime();

    const QStringList dates = {locale.toString(before.date(), QLocale::ShortFormat),
                               locale.toString(after.date(), QLocale::ShortFormat)};
    const QStringList times = {locale.toString(before.time(), QLocale::ShortFormat),
                               locale.toString(after.time(), QLocale::ShortFormat)};
    QVERIFY2(dates.contains(date), qPrintable(date));
    QVERIFY2(times.contains(time), qPrintable(time));
    // The system never writes them.
    bar.setPanelText(2, QStringLiteral("x"));
    // Text set on a date panel does not replace the clock.
    QVERIFY(bar.panelText(2) != QStringLiteral("x"));
}

void TestStatusBar::clockTextFitsANarrowPanel()
{
    // A locale with long short formats: "20 Dec 2026" and seconds.
    QLocale::setDefault(QLocale::c());
    // Both bars show the same clock and differ in width alone, so the wide one tells what the text
    // is when there is room.
    StatusBar wide({{3000, Style::Date, {}, true}, {3000, Style::Time, {}, true}});
    StatusBar narrow({{950, Style::Date, {}, true}, {650, Style::Time, {}, true}});

    for (int panel = 1; panel <= 2; ++panel) {
        const QFontMetrics metrics = narrow.fontMetrics();
        const QString shown = narrow.panelText(panel);
        QVERIFY2(metrics.horizontalAdvance(shown) < narrow.panelRect(panel).width(),
                 qPrintable(shown));
        // The counter-check: the unshortened text would not fit the narrow panel, so the check
        // above is not met by a text that was short anyway.
        QVERIFY2(metrics.horizontalAdvance(wide.panelText(panel)) >=
                     narrow.panelRect(panel).width(),
                 qPrintable(wide.panelText(panel)));
    }
    // Still the day and the minute.
    QVERIFY(narrow.panelText(1).contains(QString::number(QDate::currentDate().day())));
    QVERIFY(narrow.panelText(2).contains(QTime::currentTime().toString(QStringLiteral("mm"))));
    // The default locale holds for the whole process, so it is put back.
    QLocale::setDefault(QLocale::system());
}

QTEST_MAIN(TestStatusBar)
#include "tst_status_bar.moc"
