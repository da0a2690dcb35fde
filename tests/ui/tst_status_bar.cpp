// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/StatusBar.h"

#include <QDateTime>
#include <QImage>
#include <QLocale>
#include <QTest>
#include <QTimer>

using namespace kelvaro;

namespace {

using Style = StatusBar::PanelStyle;

// Checks StatusBar from outside: the text and enabled state of its panels, the pixels it paints,
// and the timer that keeps its clock current. The pixel test compares grabs of one panel in
// different states, while the clock tests compare panel texts with the clock, using the locale's
// short formats. Two tests change the default QLocale, which the whole process shares, before they
// build their bars, and set the system locale again as their last step.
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
    // Only grows, so a test notes the count and waits for a higher one.
    int paints = 0;

protected:
    // Sees the event before the widget does; returning false lets it go on to the widget, which
    // still paints.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// Rendering goes through grab, so the bar need not be on screen. Callers size the bar first, as
// the panel's rectangle depends on the layout.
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
    // Qt Test runs the slot without the _data suffix once for each row added here.
    void untilShownTimeChanges_data();
    void untilShownTimeChanges();
    void clockWakesOnlyWhenItsTextChanges_data();
    void clockWakesOnlyWhenItsTextChanges();
};

void TestStatusBar::textAndEnabledStatePerPanel()
{
    // The widths differ by a factor of about 5.4 (3500 / 650), so the check for more than 4 times
    // at the end leaves room for rounding and spacing.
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
    QVERIFY(bar.panelRect(2).left() > bar.panelRect(1).right());
    QVERIFY(bar.panelRect(2).width() > 4 * bar.panelRect(1).width());
}

void TestStatusBar::disabledPanelIsDimmed()
{
    StatusBar bar({{1500, Style::Text, QStringLiteral("#付加"), true}});
    bar.resize(bar.sizeHint());
    const QImage enabled = panelImage(bar, 1);
    bar.setPanelEnabled(1, false);
    const QImage disabled = panelImage(bar, 1);
    // The panel is still disabled here, so the missing text is the only thing that sets this image
    // apart from the previous one.
    bar.setPanelText(1, QString());
    const QImage empty = panelImage(bar, 1);

    QVERIFY(enabled != disabled);
    // The dimmed text is still drawn, just differently.
    QVERIFY(disabled != empty);

    // Back in the starting state the pixels must match exactly: dimming leaves no trace behind.
    bar.setPanelText(1, QStringLiteral("#付加"));
    bar.setPanelEnabled(1, true);
    QCOMPARE(panelImage(bar, 1), enabled);
}

void TestStatusBar::newTextIsPaintedByTheEventLoop()
{
    StatusBar bar(threePanels());
    bar.resize(bar.sizeHint());
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    PaintCounter counter;
    // The counter is declared after the bar and so destroyed first; Qt drops a destroyed filter by
    // itself.
    bar.installEventFilter(&counter);
    // Handles the paints still queued from showing the window, so that they do not count as an
    // answer to the new text.
    QCoreApplication::processEvents();
    const int before = counter.paints;

    // A running call only yields to the event loop; that must be enough.
    bar.setPanelText(1, QStringLiteral("ﾓﾃﾞﾑﾁｪｯｸ中．．．"));
    // QTRY_VERIFY runs the event loop until the condition holds or its time is up; nothing here
    // asks for a repaint directly.
    QTRY_VERIFY(counter.paints > before);
    const int afterText = counter.paints;
    bar.setPanelEnabled(1, false);
    QTRY_VERIFY(counter.paints > afterText);
}

void TestStatusBar::dateAndTimePanelsShowTheClock()
{
    StatusBar bar(threePanels());
    const QLocale locale;
    // The clock may pass a minute or midnight while the panels are read. Taking the time on both
    // sides and accepting either text keeps the test from failing then.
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
    QVERIFY(bar.panelText(2) != QStringLiteral("x"));
}

void TestStatusBar::clockTextFitsANarrowPanel()
{
    // A locale with long short formats: "20 Dec 2026" and seconds.
    QLocale::setDefault(QLocale::c());
    // The same two clock panels at two widths: the wide bar gives the full text, the narrow one
    // the text shortened to its room.
    StatusBar wide({{3000, Style::Date, {}, true}, {3000, Style::Time, {}, true}});
    StatusBar narrow({{950, Style::Date, {}, true}, {650, Style::Time, {}, true}});

    for (int panel = 1; panel <= 2; ++panel) {
        const QFontMetrics metrics = narrow.fontMetrics();
        const QString shown = narrow.panelText(panel);
        QVERIFY2(metrics.horizontalAdvance(shown) < narrow.panelRect(panel).width(),
                 qPrintable(shown));
        // Proves that the check above means something: the full text would not have fitted the
        // narrow panel.
        QVERIFY2(metrics.horizontalAdvance(wide.panelText(panel)) >=
                     narrow.panelRect(panel).width(),
                 qPrintable(wide.panelText(panel)));
    }
    // Still the day and the minute.
    QVERIFY(narrow.panelText(1).contains(QString::number(QDate::currentDate().day())));
    QVERIFY(narrow.panelText(2).contains(QTime::currentTime().toString(QStringLiteral("mm"))));
    // Without this, tests that run later would format their dates and times in the C locale.
    QLocale::setDefault(QLocale::system());
}

void TestStatusBar::untilShownTimeChanges_data()
{
    QTest::addColumn<QTime>("now");
    QTest::addColumn<bool>("seconds");
    // At 12:34:56.789 the minute has 60000 - 56789 = 3211 ms left and the second 1000 - 789 = 211
    // ms.
    QTest::addColumn<int>("ms"); // before the slack

    // clang-format off
    QTest::newRow("minutes, mid-minute")     << QTime(12, 34, 56, 789) << false << 3211;
    // On a boundary the wait is the whole next period, not 0, or the timer would fire again at
    // once.
    QTest::newRow("minutes, on the minute")  << QTime(12, 34, 0, 0)    << false << 60000;
    // The next minute belongs to the next day, yet the wait is still the 1 ms that is left.
    QTest::newRow("minutes, last moment")    << QTime(23, 59, 59, 999) << false << 1;
    QTest::newRow("seconds, mid-second")     << QTime(12, 34, 56, 789) << true  << 211;
    QTest::newRow("seconds, on the second")  << QTime(12, 34, 56, 0)   << true  << 1000;
    // clang-format on
}

void TestStatusBar::untilShownTimeChanges()
{
    QFETCH(QTime, now);
    QFETCH(bool, seconds);
    QFETCH(int, ms);
    QCOMPARE(StatusBar::untilShownTimeChanges(now, seconds),
             std::chrono::milliseconds(ms) + StatusBar::kTickSlack);
}

void TestStatusBar::clockWakesOnlyWhenItsTextChanges_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("widthTwips");
    QTest::addColumn<bool>("seconds"); // shown, so the clock wakes every second

    // The C locale's short time has seconds; the main window's 650-twip
    // panel has no room for them and shows hours and minutes.
    // clang-format off
    QTest::newRow("C, the main window's panel") << "C"     << 650  << false;
    QTest::newRow("C, room for seconds")        << "C"     << 3000 << true;
    QTest::newRow("Japanese")                   << "ja_JP" << 650  << false;
    // Room alone does not bring seconds: this locale's short time has none, so the clock wakes by
    // the minute at any width.
    QTest::newRow("American, wide")             << "en_US" << 3000 << false;
    // clang-format on
}

void TestStatusBar::clockWakesOnlyWhenItsTextChanges()
{
    QFETCH(QString, locale);
    QFETCH(int, widthTwips);
    QFETCH(bool, seconds);

    QLocale::setDefault(QLocale(locale));
    // Not across a minute boundary between showing and looking.
    if (QTime::currentTime().second() == 59)
        QTest::qWait(1100);
    StatusBar bar(
        {{1000, Style::Text, QStringLiteral("COM1"), true}, {widthTwips, Style::Time, {}, true}});
    bar.resize(bar.sizeHint());
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    // The timer is found by its object name and must be a descendant of the bar.
    const auto* clock = bar.findChild<QTimer*>(QStringLiteral("clock"));
    QVERIFY(clock && clock->isActive());
    const QString shown = bar.panelText(2);
    // Two colons mean hours, minutes and seconds, as in 12:34:56; one means no seconds are shown.
    QCOMPARE(shown.count(u':'), seconds ? 2 : 1);

    // It wakes just after the next boundary at which the shown text changes.
    const QTime wake = QTime::currentTime().addMSecs(clock->remainingTime());
    // A wake aimed at 12:34:57 lands at that second plus the slack, so its milliseconds are close
    // to the slack itself. The extra 100 ms allow for delays between the timer's start and this
    // reading.
    QVERIFY2(wake.msec() <= StatusBar::kTickSlack.count() + 100, qPrintable(wake.toString()));
    if (!seconds)
        QVERIFY2(wake.second() == 0, qPrintable(wake.toString()));
    // The checks above would also pass for a wake several periods ahead; this limits it to the
    // next one.
    QVERIFY(clock->remainingTime() <= (seconds ? 1000 : 60000) + StatusBar::kTickSlack.count());

    bar.hide();
    // A hidden bar has no text to keep current, so its clock must not go on waking the process.
    QVERIFY(!clock->isActive());
    QLocale::setDefault(QLocale::system());
}

QTEST_MAIN(TestStatusBar)
#include "tst_status_bar.moc"
