// SPDX-License-Identifier: GPL-3.0-or-later
// What a window system may ask of tonsend's windows: each window, and a
// message box, is maximised, made full screen and brought back, as a
// compositor does on its own or through its title bar, and keeps running
// with its texts and its content in place; each window offers exactly its
// own title-bar buttons. Run offscreen with the other tests (the buttons
// only), and by CI under Weston's headless backend with
// QT_QPA_PLATFORM=wayland, where a window that does not take the size the
// compositor gives it ends the program ("does not match the configured
// maximized state").

#include "ConnectionFixture.h"
#include "about/Form3.h"
#include "settings/dialog/Form4.h"
#include "support/TestConfigHome.h"
#include "ui/AppIcon.h"
#include "ui/Beep.h"
#include "ui/MessageBoxes.h"
#include "ui/TitleBar.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <functional>
#include <memory>

using namespace kelvaro;
using namespace kelvaro::test;

namespace {

const QString kLongTitle = QStringLiteral("汎用デジタルカード（音声モード未対応）");

// Every text the window shows, and where its controls lie (a message
// box's layout may stretch them over a larger box).
QStringList snapshot(const QWidget& window)
{
    const bool places = !qobject_cast<const QMessageBox*>(&window);
    QStringList texts{window.windowTitle()};
    const auto* bar = window.findChild<TitleBar*>();
    for (const QWidget* child : window.findChildren<QWidget*>()) {
        if (child->window() != &window || (bar && (child == bar || bar->isAncestorOf(child))))
            continue;
        QString text;
        if (const auto* button = qobject_cast<const QAbstractButton*>(child))
            text = button->text();
        else if (const auto* label = qobject_cast<const QLabel*>(child))
            text = label->text();
        else if (const auto* frame = qobject_cast<const QGroupBox*>(child))
            text = frame->title();
        const QPoint at = child->mapTo(&window, QPoint(0, 0));
        if (!places) {
            texts << child->objectName() + u' ' + text;
            continue;
        }
        texts << QStringLiteral("%1 %2 %3,%4 %5x%6")
                     .arg(child->objectName(), text)
                     .arg(at.x())
                     .arg(at.y())
                     .arg(child->width())
                     .arg(child->height());
    }
    return texts;
}

// The state as the window system has reported it to the window, which on
// Wayland means the compositor has configured the window so.
bool hasStates(const QWidget& window, Qt::WindowStates states)
{
    return (window.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) == states;
}

// Until the window system has shown a frame of the window as it is now:
// on Wayland the next frame comes only once the compositor has taken the
// last one, and a frame it refuses ends the connection, and the test.
class FrameShown : public QObject
{
public:
    explicit FrameShown(QWindow* window) : m_window(window) { window->installEventFilter(this); }
    bool wait()
    {
        m_shown = false;
        m_window->requestUpdate();
        return QTest::qWaitFor([this] { return m_shown; });
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::UpdateRequest)
            m_shown = true;
        return false;
    }

private:
    QWindow* m_window;
    bool m_shown = false;
};

// Shows a message box and runs `look` while it is up.
void withBoxUp(const QString& title, const std::function<void(QMessageBox&)>& look)
{
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, look] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        look(*box);
        box->done(0);
    });
    poll->start();
    MessageBoxes boxes;
    boxes.show(title, QStringLiteral("待ち時間を既定値に戻しますか？"), BoxIcon::Question,
               BoxButtons::YesNo);
}

} // namespace

class TestCompositorRequests : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init() { clearStore(); }

    void windowsTakeEveryRequest_data();
    void windowsTakeEveryRequest();
    void titleBarButtons_data();
    void titleBarButtons();
    void longBoxTitleIsWhole();

private:
    // Opens the window and runs `check` on it while it is shown.
    void withWindow(const QString& which, const std::function<void(QWidget&)>& check);
    void requests(QWidget& window);
};

void TestCompositorRequests::initTestCase()
{
    useFreshConfigHome();
    setBeepHandler([] {});
    QApplication::setWindowIcon(appIcon());
    qInfo("platform %s", qPrintable(QGuiApplication::platformName()));
}

void TestCompositorRequests::withWindow(const QString& which,
                                        const std::function<void(QWidget&)>& check)
{
    SharedState state;
    SettingsStore store;
    RecordingBoxes boxes;
    if (which == QLatin1String("main")) {
        Form1 window(state, store, boxes);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        check(window);
    } else if (which == QLatin1String("connection")) {
        ConnectionFixture f;
        QVERIFY(f.showMain() || f.main().isVisible());
        QVERIFY(f.request());
        QVERIFY(QTest::qWaitForWindowExposed(f.window()));
        check(*f.window());
    } else if (which == QLatin1String("settings")) {
        Form4 window(state, store, boxes);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        check(window);
    } else if (which == QLatin1String("about")) {
        Form3 window(state, boxes);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        check(window);
    } else {
        bool looked = false;
        withBoxUp(kLongTitle, [&](QMessageBox& box) {
            looked = true;
            QVERIFY(QTest::qWaitForWindowExposed(&box));
            check(box);
        });
        QVERIFY(looked);
    }
}

void TestCompositorRequests::requests(QWidget& window)
{
    QWindow* handle = window.windowHandle();
    QVERIFY(handle);
    FrameShown frame(handle);
    QTRY_VERIFY(hasStates(window, {}));
    QVERIFY(frame.wait());
    const QStringList before = snapshot(window);
    const QSize normal = window.size();

    const auto request = [&](void (QWindow::*ask)(), Qt::WindowStates states) {
        (handle->*ask)();
        QTRY_VERIFY(hasStates(window, states));
        // The compositor's size: larger than the content when maximised or
        // full screen, the window's own again when normal.
        if (states == Qt::WindowStates{})
            QTRY_COMPARE(window.size(), normal);
        else
            QTRY_VERIFY(window.width() > normal.width() && window.height() > normal.height());
        QVERIFY(frame.wait());
        QVERIFY(window.isVisible());
        QCOMPARE(snapshot(window), before);
    };
    // Each as the compositor asks it, and from maximised to full screen.
    // (Not back from full screen to maximised at once: Weston 10 answers
    // Qt 6.4's request for that with a maximised size of 0 x 0, which ends
    // any Qt window's connection.)
    request(&QWindow::showMaximized, Qt::WindowMaximized);
    request(&QWindow::showNormal, {});
    request(&QWindow::showFullScreen, Qt::WindowFullScreen);
    request(&QWindow::showNormal, {});
    request(&QWindow::showMaximized, Qt::WindowMaximized);
    request(&QWindow::showFullScreen, Qt::WindowFullScreen);
    request(&QWindow::showNormal, {});
}

void TestCompositorRequests::windowsTakeEveryRequest_data()
{
    QTest::addColumn<QString>("window");
    for (const char* which : {"main", "connection", "settings", "about", "message box"})
        QTest::newRow(which) << QString::fromLatin1(which);
}

void TestCompositorRequests::windowsTakeEveryRequest()
{
    QFETCH(QString, window);
    // Offscreen, or on X11 without a window manager, nobody answers them.
    if (!TitleBar::drawnByTheProgram())
        QSKIP("needs a Wayland compositor to answer the requests (CI: .ci/wayland.sh)");
    withWindow(window, [this](QWidget& shown) { requests(shown); });
}

void TestCompositorRequests::titleBarButtons_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<bool>("minimise");
    QTest::newRow("main") << "main" << true;
    QTest::newRow("connection") << "connection" << false;
    QTest::newRow("settings") << "settings" << false;
    QTest::newRow("about") << "about" << false;
    QTest::newRow("message box") << "message box" << false;
}

void TestCompositorRequests::titleBarButtons()
{
    QFETCH(QString, window);
    QFETCH(bool, minimise);
    withWindow(window, [&](QWidget& shown) {
        const Qt::WindowFlags flags = shown.windowHandle()->flags();
        if (!TitleBar::drawnByTheProgram()) {
            // The window manager's buttons, from the window's hints.
            QCOMPARE(bool(flags & Qt::WindowMinimizeButtonHint), minimise);
            QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
            QVERIFY(!(flags & Qt::FramelessWindowHint));
            QVERIFY(!shown.findChild<TitleBar*>());
            return;
        }
        // Qt's own decoration would offer all three: the window draws its bar.
        QVERIFY(flags & Qt::FramelessWindowHint);
        auto* bar = shown.findChild<TitleBar*>();
        QVERIFY(bar);
        QCOMPARE(bar->geometry().topLeft(), QPoint(0, 0));
        QCOMPARE(bar->width(), shown.width());
        QStringList offered;
        for (const QToolButton* button : bar->findChildren<QToolButton*>())
            offered << button->objectName();
        offered.sort();
        const QStringList expected =
            minimise ? QStringList{"close", "minimise"} : QStringList{"close"};
        QCOMPARE(offered, expected);
        // Below the bar, not under it.
        for (const QWidget* child : shown.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (child != bar && !child->isWindow() && child->isVisible())
                QVERIFY2(child->y() >= bar->height(), qPrintable(child->objectName()));
        }
    });
}

void TestCompositorRequests::longBoxTitleIsWhole()
{
    int width = 0;
    int needed = 0;
    bool fits = true;
    withBoxUp(kLongTitle, [&](QMessageBox& box) {
        width = box.width();
        if (TitleBar::drawnByTheProgram()) {
            needed = TitleBar::widthFor(kLongTitle, TitleBar::Close);
            if (auto* bar = box.findChild<TitleBar*>())
                fits = bar->titleFits();
            else
                fits = false;
        } else {
            needed = QFontMetrics(TitleBar::titleFont()).horizontalAdvance(kLongTitle);
        }
    });
    QVERIFY(needed > 0);
    QVERIFY2(width >= needed, qPrintable(QStringLiteral("%1 < %2").arg(width).arg(needed)));
    QVERIFY(fits);
}

QTEST_MAIN(TestCompositorRequests)
#include "tst_compositor_requests.moc"
