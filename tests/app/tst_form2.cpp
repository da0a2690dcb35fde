// SPDX-License-Identifier: GPL-3.0-or-later
// The connection window as tonsend opens it from the main window, on a
// scripted modem and virtual time: the call it runs, its abort, back and
// close box, its panels, and what a completed call leaves behind.

#include "ConnectionFixture.h"
#include "call/PortErrorCodes.h"
#include "call/SendLog.h"
#include "ui/Beep.h"
#include "ui/Twips.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>

using namespace kelvaro;
using namespace kelvaro::test;

// Drives Form2 through whole calls by working its controls, then checks the boxes shown, the modem
// lines, the log file, the recent numbers and the life of the window. Each test builds its own
// ConnectionFixture, shows the main window and makes a request; modem replies, clock callbacks and
// box hooks go in before Start is clicked, because that click returns only when the call has
// ended. Deletion is a separate step: deliverDeferredDeletes() runs before a test expects its
// QPointer to be null. Reply is registered here so that failedSteps can carry it in a data column.
Q_DECLARE_METATYPE(kelvaro::test::Reply)

namespace {

// Has to equal the number that request() uses when called without arguments: the tests compare the
// shared state, the dialled lines, the log and the recent list with it.
const QString kNumber = QStringLiteral("0312345678");
const QString kMessage = QStringLiteral("アイ１");
const QString kWelcome = QStringLiteral("処理を選択してください．");

// Lines of a call with no additional commands: the modem test is line 1,
// the centre 2, the destination number 3; waits 15, 5, 4, 3, 3 seconds.
constexpr qint64 kInSettleWait = 1500;
// Milliseconds on the virtual clock, for clock.at(). The scripted reply delays count as well as
// the waits, so changing either can move a click into another phase of the call.
constexpr qint64 kInWait1 = 10000;
// Waits 1 to 3 take 15 + 5 + 4 = 24 seconds, so the other 16 go to modem replies, the settle wait
// and the part of wait 4 already over.
constexpr qint64 kInWait4 = 40000;

// Reads the label the user sees, so that it can be compared with statusText(), which the window
// reports itself.
QString labelText(const Form2& window)
{
    const auto* label = window.findChild<QLabel*>(QStringLiteral("StatusLabel"));
    // A missing label gives an empty string, so the comparison fails instead of the test crashing
    // on a null pointer.
    return label ? label->text() : QString();
}

} // namespace

// QtTest runs initTestCase first and then the private slots in the order declared here. A slot
// whose name ends in _data is not a test: it fills the table for the slot of the same name, which
// then runs once per row.
class TestForm2 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void requestOpensTheWindow();
    void completedCall();
    void logThatCannotBeWritten();
    void nextRequestGetsAFreshWindow();
    void aborts_data();
    void aborts();
    void leavingBeforeACall_data();
    void leavingBeforeACall();
    void failedSteps_data();
    void failedSteps();
    void portFailures_data();
    void portFailures();
    void startsFromTheKeyboard();
    void panelsLightUp();
    void countdownPanel();
};

void TestForm2::initTestCase()
{
    // An empty handler keeps the tests silent. It is set once and holds for every test in this
    // program.
    setBeepHandler([] {});
}

void TestForm2::requestOpensTheWindow()
{
    ConnectionFixture f;
    QVERIFY(f.showMain());
    QVERIFY(f.request());

    QVERIFY(f.boxes.shown().isEmpty());
    // The main window hides while the connection window is up; the later tests rely on its return
    // as the sign that the connection window has finished.
    QVERIFY(!f.main().isVisible());
    Form2* w = f.window();
    QVERIFY(w->isVisible());
    QCOMPARE(w->windowTitle(), QStringLiteral("接続"));
    QCOMPARE(w->statusText(), kWelcome);
    QCOMPARE(labelText(*w), kWelcome);
    QVERIFY(f.start() && f.abort() && f.back());
    QCOMPARE(f.start()->text(), QStringLiteral("ダイアル開始(&S)"));
    QCOMPARE(f.abort()->text(), QStringLiteral("中断(&C)"));
    QCOMPARE(f.back()->text(), QStringLiteral("戻る(&B)"));
    // Before a call Start and Back can be used and Abort cannot.
    QVERIFY(f.start()->isEnabled());
    QVERIFY(!f.abort()->isEnabled());
    QVERIFY(f.back()->isEnabled());
    // panels() joins three fields with spaces: one digit per indicator panel (1 when lit), the
    // port, and the countdown. Here no indicator is lit, the port has no number yet and the
    // countdown stands at 30.
    QCOMPARE(f.panels(), QStringLiteral("000 COM 30秒"));
    QCOMPARE(w->statusBar().panelText(2), QStringLiteral("ﾓﾃﾞﾑﾃｽﾄ"));
    QCOMPARE(w->statusBar().panelText(3), QStringLiteral("接続中"));
    QVERIFY(w->statusBar().isPanelEnabled(5));
    QVERIFY(w->statusBar().isPanelEnabled(6));
    // Opening the window must leave the port alone; it is opened only after Start.
    QCOMPARE(f.modem.openCount(), 0);
    QVERIFY(QTest::qWaitForWindowActive(w));
    // Focus is meaningful only in an active window, hence the wait before this check.
    QCOMPARE(QApplication::focusWidget(), f.start());
    // Fixed size, no minimise or maximise, centred on the screen.
    const QSize size(twipsToPixels(4815, w), twipsToPixels(1230, w));
    // Equal minimum and maximum sizes are what make the window fixed. At 96 dpi a pixel is 15
    // twips, so 4815 by 1230 twips is 321 by 82 pixels.
    QCOMPARE(w->minimumSize(), size);
    QCOMPARE(w->maximumSize(), size);
    QVERIFY(!(w->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    // Centred when loaded, before the frame is known: off by at most half
    // the frame.
    const QPoint offset = w->geometry().center() - w->screen()->geometry().center();
    // The extra width and height the window manager adds around the window. With 30 pixels of
    // extra height, for example, the centre may be off by 30 / 2 + 1 = 16; the 1 allows for
    // integer rounding.
    const QSize frame = w->frameGeometry().size() - w->size();
    QVERIFY2(qAbs(offset.x()) <= frame.width() / 2 + 1 &&
                 qAbs(offset.y()) <= frame.height() / 2 + 1,
             qPrintable(QStringLiteral("%1,%2").arg(offset.x()).arg(offset.y())));
    QCOMPARE(f.state.DestinationNumber, kNumber);
    QCOMPARE(f.state.CenterDialNumber, QStringLiteral("030-77-161"));
}

void TestForm2::completedCall()
{
    ConnectionFixture f;
    // The dialled number already stands second in the list, so the test can tell moving an entry
    // from adding a duplicate.
    f.set("Recent", "Number0", QStringLiteral("0311111111"));
    f.set("Recent", "Number1", kNumber);
    f.set("Recent", "Number2", QStringLiteral("0322222222"));
    QVERIFY(f.showMain());
    QVERIFY(f.request());
    // A QPointer turns null when its object is deleted, which lets the test tell a closed window
    // from a deleted one.
    QPointer<Form2> window = f.window();

    // How things stand while the completion box is up.
    bool windowVisibleAtBox = true;
    // These flags start with the value that fails, so a box that never appears cannot pass for a
    // correct one.
    bool mainVisibleAtBox = true;
    bool portOpenAtBox = true;
    // The hook runs while the box is up, the one moment at which the order of hang-up, hiding and
    // message can be seen. Checking after the click would show only the final state.
    f.boxes.onShow = [&](const QString&) {
        windowVisibleAtBox = window && window->isVisible();
        mainVisibleAtBox = f.main().isVisible();
        portOpenAtBox = f.modem.isOpen();
    };

    // The whole call runs inside this click, including the answer to the completion box, so the
    // lines below see the finished state.
    QTest::mouseClick(f.start(), Qt::LeftButton);

    QCOMPARE(f.boxes.titles(), QStringList{QStringLiteral("送信完了")});
    QCOMPARE(f.boxes.texts(),
             QStringList{QStringLiteral("送信を完了しました．\r\r接続時間　00:51")});
    QCOMPARE(f.boxes.shown().first().icon, BoxIcon::Information);
    QCOMPARE(f.boxes.shown().first().buttons, BoxButtons::Ok);
    QVERIFY(!windowVisibleAtBox);
    QVERIFY(!mainVisibleAtBox);
    // The line is hung up before the box appears, so a user who leaves the box open does not keep
    // the call running.
    QVERIFY(!portOpenAtBox);
    QVERIFY(f.main().isVisible());
    QCOMPARE(f.modem.openCount(), 1);
    QCOMPARE(f.modem.lines().first(), QStringLiteral("AT"));
    QCOMPARE(f.modem.lines().at(1), QStringLiteral("ATDT030-77-161;"));
    QCOMPARE(f.modem.lines().at(2), QStringLiteral("ATDT0312345678;"));
    // A timer still active here could fire into a window that is about to be deleted.
    QVERIFY(!f.clock.anyTimerActive());

    // Closed, but not deleted under the click handler that ran the call.
    QVERIFY(window);
    // The pointer is still set but the window is hidden: deletion is only posted, and the next
    // line carries it out.
    QVERIFY(!window->isVisible());
    ConnectionFixture::deliverDeferredDeletes();
    QVERIFY(!window);
    QVERIFY(!f.window());

    // The dialled number moves from second place to the front and the others keep their order:
    // 0311111111, 0312345678, 0322222222 becomes 0312345678, 0311111111, 0322222222. Unused places
    // of the ten read Nothing.
    QCOMPARE(f.recentList(), QStringList({kNumber, QStringLiteral("0311111111"),
                                          QStringLiteral("0322222222"), "Nothing", "Nothing",
                                          "Nothing", "Nothing", "Nothing", "Nothing", "Nothing"}));
    // Written after the hang-up at 10:00:53 virtual time; アイ１ is 83 41 83 43 82 50.
    const QByteArray header = SendLog::header();
    const QByteArray bytes = f.logBytes();
    QVERIFY2(bytes.startsWith(header), bytes.toHex(' ').constData());
    // Splitting at the line feed leaves the carriage return on each line and an empty last element
    // when the file ends with a line end.
    const QList<QByteArray> lines = bytes.split('\n');
    QCOMPARE(lines.size(), 4); // two header lines, the record, nothing after its line end
    // The number is followed by spaces up to a fixed column, ten digits and twelve spaces here,
    // and the message is in Shift-JIS, two bytes for each of its three characters.
    QCOMPARE(lines.at(2), QByteArray("26/12/20  10:00:53  0312345678            "
                                     "\x83\x41\x83\x43\x82\x50\r"));
    QCOMPARE(lines.at(3), QByteArray());
}

void TestForm2::logThatCannotBeWritten()
{
    // The log's folder is a file.
    ConnectionFixture f(true, QStringLiteral("blocker/DialData.log"));
    // An ordinary file called blocker stands where the log path needs a folder, so neither
    // creating the folder nor opening the log can succeed.
    QFile blocker(f.dir.filePath(QStringLiteral("blocker")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QVERIFY(f.showMain());
    QVERIFY(f.request());
    // A list rather than a flag, because two boxes are expected and the main window has to stay
    // hidden during both.
    QList<bool> mainVisibleAtBox;
    f.boxes.onShow = [&](const QString&) { mainVisibleAtBox << f.main().isVisible(); };

    QTest::mouseClick(f.start(), Qt::LeftButton);

    // The message went out: first the completion, then what went wrong.
    QCOMPARE(f.boxes.titles(), QStringList({QStringLiteral("送信完了"), QStringLiteral("エラー")}));
    QCOMPARE(f.boxes.texts().first(), QStringLiteral("送信を完了しました．\r\r接続時間　00:51"));
    QVERIFY2(f.boxes.texts().last().contains(f.logPath()), qPrintable(f.boxes.texts().last()));
    QCOMPARE(f.boxes.shown().last().icon, BoxIcon::Exclamation);
    QCOMPARE(mainVisibleAtBox, QList<bool>({false, false}));
    QVERIFY(f.main().isVisible());
    // A log failure does not undo the call: the number still enters the recent list.
    QCOMPARE(f.recent(0), kNumber);
    QVERIFY(!QFile::exists(f.logPath()));
}

void TestForm2::nextRequestGetsAFreshWindow()
{
    ConnectionFixture f;
    QVERIFY(f.showMain());
    QVERIFY(f.request());
    QPointer<Form2> first = f.window();
    // Abort the first call during wait 1.
    f.clock.at(kInWait1, [&] { QTest::mouseClick(f.abort(), Qt::LeftButton); });
    QTest::mouseClick(f.start(), Qt::LeftButton);
    ConnectionFixture::deliverDeferredDeletes();
    QVERIFY(!first);
    QVERIFY(f.main().isVisible());
    // An abort leaves -1 in the shared state, which outlives the window. The next request has to
    // reset it to 0, or the second call would start out already aborted.
    QCOMPARE(f.state.AbortRequested, qint16(-1));

    // Drops the abort box, so that the titles compared below belong to the second call alone.
    f.boxes.clear();
    QVERIFY(f.request(QStringLiteral("09099998888"), QStringLiteral("１２３")));
    // A new window is made for the second request; the first is not shown again.
    QCOMPARE(f.windowsMade, 2);
    QCOMPARE(f.state.AbortRequested, qint16(0));
    QCOMPARE(f.window()->statusText(), kWelcome);
    QCOMPARE(f.panels(), QStringLiteral("000 COM 30秒"));
    QVERIFY(f.start()->isEnabled() && !f.abort()->isEnabled() && f.back()->isEnabled());

    QTest::mouseClick(f.start(), Qt::LeftButton);
    QCOMPARE(f.boxes.titles(), QStringList{QStringLiteral("送信完了")});
    QCOMPARE(f.modem.openCount(), 2);
    QCOMPARE(f.modem.lines().last(), QStringLiteral("ATDT1;"));
    // lines() still holds the first call's lines, so the number is searched for instead of
    // expected at a fixed index.
    QVERIFY(f.modem.lines().contains(QStringLiteral("ATDT09099998888;")));
    QCOMPARE(f.recent(0), QStringLiteral("09099998888"));
    // The aborted number was never added, so the second place is still empty.
    QCOMPARE(f.recent(1), QStringLiteral("Nothing"));
    // Only the second call is logged.
    QCOMPARE(f.logBytes().count("\r\n"), 3);
    QVERIFY(f.logBytes().contains("09099998888"));
    QVERIFY(!f.logBytes().contains(kNumber.toLatin1()));
}

void TestForm2::aborts_data()
{
    // Above 0, the abort comes right after that many lines have been sent; at 0 the column "at"
    // gives the virtual time.
    QTest::addColumn<int>("afterLine"); // 0: at the time instead
    QTest::addColumn<qint64>("at");
    QTest::addColumn<QString>("how"); // the button, its access key or the close box
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("portOpenAtBox");

    const QString notConnected = QStringLiteral("中断しました．");
    const QString connected = QStringLiteral("接続先から切断しました．");
    // clang-format off
    QTest::newRow("modem test")            << 1 << qint64(0)     << "button"    << notConnected << true;
    // Up to the settle wait the centre has not been dialled: the box says only that the call was
    // stopped, and the port is still open behind it. From the centre's line on, the call is hung
    // up before the box appears and the text says so.
    QTest::newRow("settle wait")           << 0 << kInSettleWait << "button"    << notConnected << true;
    QTest::newRow("dialling the centre")   << 2 << qint64(0)     << "button"    << connected    << false;
    QTest::newRow("wait 1")                << 0 << kInWait1      << "button"    << connected    << false;
    QTest::newRow("message element")       << 8 << qint64(0)     << "button"    << connected    << false;
    QTest::newRow("wait 4")                << 0 << kInWait4      << "button"    << connected    << false;
    QTest::newRow("close box, modem test") << 1 << qint64(0)     << "close box" << notConnected << true;
    QTest::newRow("Alt+C, modem test")     << 1 << qint64(0)     << "Alt+C"     << notConnected << true;
    QTest::newRow("Alt+C, wait 4")         << 0 << kInWait4      << "Alt+C"     << connected    << false;
    QTest::newRow("close box, wait 1")     << 0 << kInWait1      << "close box" << connected    << false;
    // clang-format on
}

void TestForm2::aborts()
{
    QFETCH(int, afterLine);
    QFETCH(qint64, at);
    QFETCH(QString, how);
    QFETCH(QString, text);
    QFETCH(bool, portOpenAtBox);

    ConnectionFixture f;
    f.set("Recent", "Number0", QStringLiteral("0311111111"));
    QVERIFY(f.showMain());
    QVERIFY(f.request());
    QPointer<Form2> window = f.window();
    // Access keys reach only the active window, so the Alt+C rows need this wait.
    QVERIFY(QTest::qWaitForWindowActive(window));

    QList<bool> openAtBox;
    f.boxes.onShow = [&](const QString&) { openAtBox.append(f.modem.isOpen()); };
    bool windowShownAfterAbort = false;
    // Starts as the opposite of the expected value, so the comparison fails if press never runs.
    bool portOpenAfterAbort = !portOpenAtBox;
    int linesAtAbort = -1;
    const auto press = [&] {
        // Counted before the abort; the same count after the call proves that nothing more was
        // sent.
        linesAtAbort = int(f.modem.lines().size());
        if (how == "close box")
            window->close();
        else if (how == "Alt+C") {
            // An access key clicks after a short animation on Qt's own timer.
            QTest::keyClick(window, Qt::Key_C, Qt::AltModifier);
            // That animation runs on real time, not on the virtual clock, so real events have to
            // be processed until the box has been recorded.
            QTRY_VERIFY(!f.boxes.shown().isEmpty());
        } else
            QTest::mouseClick(f.abort(), Qt::LeftButton);
        // The box is answered; the window stays until the call notices.
        windowShownAfterAbort = window && window->isVisible();
        portOpenAfterAbort = f.modem.isOpen();
    };
    if (afterLine > 0)
        f.modem.afterLine(afterLine, press);
    else
        f.clock.at(at, press);

    QTest::mouseClick(f.start(), Qt::LeftButton);

    QCOMPARE(f.boxes.titles(), QStringList{QStringLiteral("中断")});
    QCOMPARE(f.boxes.texts(), QStringList{text});
    QCOMPARE(f.boxes.shown().first().icon, BoxIcon::Exclamation);
    QCOMPARE(f.boxes.shown().first().buttons, BoxButtons::Ok);
    QCOMPARE(openAtBox, QList<bool>{portOpenAtBox});
    QCOMPARE(portOpenAfterAbort, portOpenAtBox);
    // The window must not vanish inside the abort itself, because the call is still running in it
    // further up the stack.
    QVERIFY(windowShownAfterAbort);
    // Nothing more is sent once the abort is seen.
    QCOMPARE(int(f.modem.lines().size()), linesAtAbort);
    // At the latest the window's closing closes the port.
    QVERIFY(!f.modem.isOpen());
    // While unwinding, the call must not read, write or set anything on a port that the abort has
    // already closed.
    QCOMPARE(f.modem.operationsWhileClosed(), 0);
    QVERIFY(!f.clock.anyTimerActive());
    QVERIFY(window && !window->isVisible());
    ConnectionFixture::deliverDeferredDeletes();
    QVERIFY(!window);
    QVERIFY(f.main().isVisible());
    QVERIFY(!QFile::exists(f.logPath()));
    // An aborted call changes neither the log nor the recent list, so the earlier number stays
    // first.
    QCOMPARE(f.recent(0), QStringLiteral("0311111111"));
    QCOMPARE(f.recent(1), QStringLiteral("Nothing"));
}

void TestForm2::leavingBeforeACall_data()
{
    QTest::addColumn<QString>("how");
    // clang-format off
    QTest::newRow("back")      << "back";
    QTest::newRow("Alt+B")     << "Alt+B";
    QTest::newRow("close box") << "close box";
    // clang-format on
}

void TestForm2::leavingBeforeACall()
{
    QFETCH(QString, how);
    ConnectionFixture f;
    QVERIFY(f.showMain());
    QVERIFY(f.request());
    QPointer<Form2> window = f.window();

    QVERIFY(QTest::qWaitForWindowActive(window));

    if (how == "close box")
        window->close();
    else if (how == "Alt+B") {
        QTest::keyClick(window, Qt::Key_B, Qt::AltModifier);
        // Here too the access key clicks after a delay, so the main window's return has to be
        // waited for.
        QTRY_VERIFY(f.main().isVisible());
    } else
        QTest::mouseClick(f.back(), Qt::LeftButton);

    QVERIFY(f.main().isVisible());
    // The wait in the Alt+B row may already have deleted the window, so the null check has to come
    // first.
    QVERIFY(window.isNull() || !window->isVisible());
    ConnectionFixture::deliverDeferredDeletes();
    QVERIFY(!window);
    QVERIFY(!f.window());
    QVERIFY(f.boxes.shown().isEmpty());
    QCOMPARE(f.modem.openCount(), 0);
    QVERIFY(f.modem.writes().isEmpty());
    QVERIFY(!QFile::exists(f.logPath()));
    QCOMPARE(f.recent(0), QStringLiteral("Nothing"));

    // The main window takes the next request as if nothing had happened.
    QVERIFY(f.request());
    QCOMPARE(f.window()->statusText(), kWelcome);
}

void TestForm2::failedSteps_data()
{
    // The modem line that gets the scripted reply; the title column tells which step reported the
    // failure.
    QTest::addColumn<QString>("line");
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<QString>("title");

    const Reply error = Reply::text(QStringLiteral("\r\nERROR\r\n"));
    const Reply noCarrier = Reply::text(QStringLiteral("\r\nNO CARRIER\r\n"));
    // clang-format off
    QTest::newRow("modem test silent")     << "AT"              << Reply::silence() << "ｴﾗｰ名：Can't Open COM Port of 1st DialStep.";
    // The same line can fail in different ways: for the centre, NO CARRIER, ERROR and silence each
    // give a title of their own.
    QTest::newRow("centre NO CARRIER")     << "ATDT030-77-161;" << noCarrier        << "ｴﾗｰ名：Can't Dial and Connect.";
    QTest::newRow("centre ERROR")          << "ATDT030-77-161;" << error            << "ｴﾗｰ名：Can't Send AT of 3rd DialStep.";
    QTest::newRow("centre silent")         << "ATDT030-77-161;" << Reply::silence() << "ｴﾗｰ名：Time Out of 3rd DialStep.";
    QTest::newRow("destination ERROR")     << "ATDT0312345678;" << error            << "ｴﾗｰ名：Can't Send AT of 1st ConnectStep.";
    QTest::newRow("setup code NO CARRIER") << "ATDT99#;"        << noCarrier        << "ｴﾗｰ名：Can't Send AT of 2nd ConnectStep.";
    // clang-format on
}

void TestForm2::failedSteps()
{
    QFETCH(QString, line);
    QFETCH(Reply, reply);
    QFETCH(QString, title);

    ConnectionFixture f;
    f.set("Recent", "Number0", QStringLiteral("0311111111"));
    f.set("Recent", "Number1", QStringLiteral("0322222222"));
    // Taken before the call and compared whole afterwards, so a reordering would be noticed as
    // well as an added number.
    const QStringList recentBefore = f.recentList();
    QVERIFY(f.showMain());
    QVERIFY(f.request());
    QPointer<Form2> window = f.window();
    // Has to be set before Start, since the call is over once the click returns.
    f.modem.on(line, reply);
    bool mainVisibleAtBox = true;
    f.boxes.onShow = [&](const QString&) { mainVisibleAtBox = f.main().isVisible(); };

    QTest::mouseClick(f.start(), Qt::LeftButton);

    QCOMPARE(f.boxes.titles(), QStringList{title});
    QVERIFY(!mainVisibleAtBox);
    QVERIFY(!f.modem.isOpen());
    QVERIFY(!f.clock.anyTimerActive());
    ConnectionFixture::deliverDeferredDeletes();
    QVERIFY(!window);
    QVERIFY(f.main().isVisible());
    QVERIFY(!QFile::exists(f.logPath()));
    QCOMPARE(f.recentList(), recentBefore);
}

void TestForm2::portFailures_data()
{
    QTest::addColumn<int>("code");
    // How many attempts to open the port fail with the code before one succeeds.
    QTest::addColumn<int>("failures");
    QTest::addColumn<QList<qint16>>("answers");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<bool>("completed");

    const QString busy = QStringLiteral("通信ポートエラー");
    // clang-format off
    QTest::newRow("no such port")       << kPortInvalid  << 1 << QList<qint16>{}                       << QStringList{QStringLiteral("通信ポートエラー COM1")} << false;
    QTest::newRow("held, not closed")   << kPortInUse    << 1 << QList<qint16>{kAnswerNo}              << QStringList{busy}                                    << false;
    // Two attempts fail, each box is answered Yes, and the third attempt opens the port: two error
    // titles, then the completion.
    QTest::newRow("held, closed twice") << kPortInUse    << 2 << QList<qint16>{kAnswerYes, kAnswerYes} << QStringList{busy, busy, QStringLiteral("送信完了")}  << true;
    QTest::newRow("no access")          << kPortNoAccess << 1 << QList<qint16>{}                       << QStringList{QStringLiteral("エラー")}                << false;
    // clang-format on
}

void TestForm2::portFailures()
{
    QFETCH(int, code);
    QFETCH(int, failures);
    QFETCH(QList<qint16>, answers);
    QFETCH(QStringList, titles);
    QFETCH(bool, completed);

    ConnectionFixture f;
    QVERIFY(f.showMain());
    QVERIFY(f.request());
    QPointer<Form2> window = f.window();
    f.modem.failOpen(code, failures);
    // Answers are queued in the order in which the boxes will ask for them.
    for (qint16 answer : answers)
        f.boxes.queueAnswer(answer);

    QTest::mouseClick(f.start(), Qt::LeftButton);

    QCOMPARE(f.boxes.titles(), titles);
    // openCount() counts successful opens only: the row with two failed attempts and one success
    // expects 1.
    QCOMPARE(f.modem.openCount(), completed ? 1 : 0);
    QVERIFY(!f.modem.isOpen());
    ConnectionFixture::deliverDeferredDeletes();
    QVERIFY(!window);
    QVERIFY(f.main().isVisible());
    QCOMPARE(QFile::exists(f.logPath()), completed);
    QCOMPARE(f.recent(0), completed ? kNumber : QStringLiteral("Nothing"));
}

void TestForm2::startsFromTheKeyboard()
{
    ConnectionFixture f;
    QVERIFY(f.showMain());
    QVERIFY(f.request());
    QPointer<Form2> window = f.window();
    QVERIFY(QTest::qWaitForWindowActive(window));

    QTest::keyClick(window, Qt::Key_S, Qt::AltModifier);

    // The key's click comes later from the event loop, so the titles are polled until the call has
    // run to its end.
    QTRY_COMPARE(f.boxes.titles(), QStringList{QStringLiteral("送信完了")});
    QCOMPARE(f.modem.lines().first(), QStringLiteral("AT"));
    ConnectionFixture::deliverDeferredDeletes();
    QVERIFY(!window);
    QVERIFY(f.main().isVisible());
}

void TestForm2::panelsLightUp()
{
    ConnectionFixture f;
    f.set("PortNumber", "Value", QStringLiteral("3"));
    f.set("AddATCommand", "AT0", QStringLiteral("ATX3"));
    QVERIFY(f.showMain());
    QVERIFY(f.request());

    QStringList seen;
    const auto look = [&](const QString& when) {
        seen << when + QStringLiteral(": ") + f.panels();
    };
    f.modem.afterLine(1, [&] { look(QStringLiteral("modem test")); });
    f.modem.afterLine(2, [&] { look(QStringLiteral("additional command")); });
    f.modem.afterLine(3, [&] { look(QStringLiteral("centre")); });
    f.modem.afterLine(4, [&] { f.clock.after(10000, [&] { look(QStringLiteral("wait 2")); }); });

    QTest::mouseClick(f.start(), Qt::LeftButton);

    // One indicator is lit through the modem test and the additional command; from the centre's
    // line on, all three are.
    QCOMPARE(seen, QStringList({QStringLiteral("modem test: 100 COM3 30秒"),
                                QStringLiteral("additional command: 100 COM3 30秒"),
                                QStringLiteral("centre: 111 COM3 30秒"),
                                QStringLiteral("wait 2: 111 COM3 30秒")}));
    QCOMPARE(f.boxes.titles(), QStringList{QStringLiteral("送信完了")});
}

void TestForm2::countdownPanel()
{
    ConnectionFixture f;
    QVERIFY(f.showMain());
    QVERIFY(f.request());
    // The destination number is answered late; then the setup code never.
    f.modem.on(QStringLiteral("ATDT0312345678;"), Reply::ok(25500));
    f.modem.on(QStringLiteral("ATDT#;"), Reply::silence());

    QStringList seen;
    const auto lookAfter = [&](qint64 ms) {
        // Takes everything from the third field on. A one-digit countdown is padded with a space,
        // which counts as a separator too: from "111 COM1  9秒" this still gives " 9秒" with its
        // space.
        f.clock.after(ms, [&] { seen << f.panels().section(u' ', 2); });
    };
    // Whole elapsed seconds are taken off 30: after 3.5 seconds 30 - 3 = 27, after 21.5 seconds 30
    // - 21 = 9. The OK at 25.5 seconds puts the panel back to 30, seen 0.1 seconds later.
    f.modem.afterLine(3, [&] {
        lookAfter(500);
        lookAfter(3500);
        lookAfter(21500);
        lookAfter(25600); // in wait 2, after the late OK
    });
    QString panelAtBox;
    f.boxes.onShow = [&](const QString&) {
        // Read while the box is up, since the window closes afterwards; without a window the
        // string stays empty and the comparison fails.
        panelAtBox = f.window() ? f.panels().section(u' ', 2) : QString();
    };

    QTest::mouseClick(f.start(), Qt::LeftButton);

    QCOMPARE(seen, QStringList({QStringLiteral("30秒"), QStringLiteral("27秒"),
                                QStringLiteral(" 9秒"), QStringLiteral("30秒")}));
    QCOMPARE(f.boxes.titles(), QStringList{QStringLiteral("ｴﾗｰ名：Time Out of 2nd ConnectStep.")});
    QCOMPARE(panelAtBox, QStringLiteral(" 0秒"));
}

// Supplies main() with an application object. The class is defined in this source file, so its moc
// output has to be included below.
QTEST_MAIN(TestForm2)
#include "tst_form2.moc"
