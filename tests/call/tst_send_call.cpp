// SPDX-License-Identifier: GPL-3.0-or-later
#include "CallFixture.h"
#include "support/CapturedStderr.h"

#include <QTest>
#include <utility>

using namespace kelvaro;
using namespace kelvaro::test;

// Lets these types travel through QVariant, which addColumn, QFETCH and QTEST need for table
// columns. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(kelvaro::test::Reply)
Q_DECLARE_METATYPE(kelvaro::CallResult::End)
Q_DECLARE_METATYPE(kelvaro::CallResult::Step)
Q_DECLARE_METATYPE(kelvaro::CallResult::Failure)

namespace {

// Defined before kTypicalLines, which copies both strings. Objects in one source file are
// initialised in the order they are written, so moving these below the list would put empty
// strings into it.
const QString kCentre = QStringLiteral("ATDT030-77-161;");
const QString kDestination = QStringLiteral("ATDT0312345678;");

// Differs from kAddAtText in the first line only: this one is for an unanswered modem test, the
// other for an unanswered additional command. Both name COM1, the port the fixture's calls use.
const QString kNoAnswerText = QStringLiteral("通信ポート COM1 はモデムのテストに応答しません．\r"
                                             "モデムが正常に動作していない可能性があります．\r"
                                             "この通信ポートを閉じます．");
const QString kAddAtText = QStringLiteral("通信ポート COM1 はＡＴコマンドの送信に応答しません．\r"
                                          "モデムが正常に動作していない可能性があります．\r"
                                          "この通信ポートを閉じます．");
const QString kDialFailedText = QStringLiteral("ダイアルに失敗しました．\r"
                                               "モデムによりリダイアル規制がかかっている可能性があ"
                                               "ります．\r"
                                               "しばらくたってからやり直してください．");
// The centre step shows this text and the later connect steps show kSendFailed. The two differ by
// a single comma in the last line, so they must not be merged.
const QString kSendFailedNoComma =
    QStringLiteral("ATコマンドの送信に失敗しました．\r"
                   "通信ポート・回線種別が正しく設定されているか確認してください．\r"
                   "問題ない場合は開発者へご報告ください．");
const QString kSendFailed = QStringLiteral("ATコマンドの送信に失敗しました．\r"
                                           "通信ポート・回線種別が正しく設定されているか確認して"
                                           "ください．\r"
                                           "問題ない場合は，開発者へご報告ください．");
// The thirty seconds named here match the countdown: a silent centre dialled at 2020 ms ends the
// call at 32020 ms.
const QString kTimeoutText =
    QStringLiteral("３０秒経過・タイムアウトしました．\rメッセージの送信に失敗しました．");
const QString kMissingDataText = QStringLiteral("送信データがありません．\r致命的なエラーです．\r"
                                                "作者に問い合わせてください．\r処理を中断します．");

Reply errorReply()
{
    return Reply::text(QStringLiteral("\r\nERROR\r\n"));
}
Reply noCarrierReply()
{
    // The CR matters. The same words without it do not count as a reply, as the "NO CARRIER
    // without CR" row in replies_data() shows.
    return Reply::text(QStringLiteral("\r\nNO CARRIER\r\n"));
}

// The lines of an undisturbed call: the modem test, the centre, the destination, four setup
// commands, four message elements and the closing code. Tests refer to positions in this list, so
// index 1 is the centre, 7 the first element and 11 the last line.
const QStringList kTypicalLines = {
    QStringLiteral("AT"),
    kCentre,
    kDestination,
    QStringLiteral("ATDT#;"),
    QStringLiteral("ATDT#;"),
    QStringLiteral("ATDT99#;"),
    QStringLiteral("ATDT1;"),
    QStringLiteral("ATDT1112#;"),
    QStringLiteral("ATDT3;"),
    QStringLiteral("ATDT2;"),
    QStringLiteral("ATDT1#;"),
    QStringLiteral("ATDT1;"),
};

// What every end of a call must leave: the window closed once and then
// the main window shown, the port closed, no timer running, no port
// operation on a closed port, and the view left alone after its close.
void checkEnded(const CallFixture& f)
{
    // A failed QCOMPARE in a helper returns from the helper only, so the checks the caller makes
    // after it still run.
    QCOMPARE(f.view.closeCount(), 1);
    QCOMPARE(f.view.mainShownCount(), 1);
    QCOMPARE(f.view.journal().last(), QStringLiteral("main"));
    // Catches a late timer tick or status text that reaches the window after it has closed.
    QCOMPARE(f.view.touchedAfterClose(), 0);
    QVERIFY(!f.modem.isOpen());
    QVERIFY(!f.clock.anyTimerActive());
    QCOMPARE(f.modem.operationsWhileClosed(), 0);
}

void checkNothingKept(const CallFixture& f)
{
    // A call that did not complete must neither create the send log nor enter its number in the
    // recent list, whose unused places read "Nothing".
    QVERIFY(!f.logExists());
    QCOMPARE(f.recent(0), QStringLiteral("Nothing"));
}

// More than the reply buffer keeps: a modem that floods.
const QString kFlood(70 * 1024, u'x');

// Every log message, "category: text", caught while it lives.
class CapturedMessages
{
public:
    // Puts its own handler in place and keeps the former one, which the destructor restores. While
    // it lives, messages are stored and not passed on, so they do not reach standard error through
    // the usual route.
    CapturedMessages() { m_previous = qInstallMessageHandler(&CapturedMessages::handle); }
    ~CapturedMessages() { qInstallMessageHandler(m_previous); }
    // Hands over the list and leaves it empty. The list is static, so without this the messages of
    // one data row would show up in the next.
    QStringList take() { return std::exchange(s_messages, {}); }

private:
    static void handle(QtMsgType, const QMessageLogContext& context, const QString& text)
    {
        s_messages << QString::fromLatin1(context.category) + QStringLiteral(": ") + text;
    }
    // Static because qInstallMessageHandler() takes a plain function pointer, which carries no
    // object.
    static inline QStringList s_messages;
    QtMessageHandler m_previous = nullptr;
};

} // namespace

// Each test scripts the modem, boxes and clock of a CallFixture, runs a whole call and then
// compares what was written, shown and stored. Times are exact milliseconds counted from the start
// of the call, so a changed wait or an extra tick fails a test.
class TestSendCall : public QObject
{
    Q_OBJECT

private slots:
    void typicalSend();
    void dialCommands_data();
    void dialCommands();
    void centreDialString_data();
    void centreDialString();
    void stepFailures_data();
    void stepFailures();
    void settleWaits_data();
    void settleWaits();
    void attemptsShowTheirNumber();
    void lateOkCompletesLaterAttempt();
    void replies_data();
    void replies();
    void lateOkDoesNotCompleteNextCommand_data();
    void lateOkDoesNotCompleteNextCommand();
    void countdownPanel();
    void aborts_data();
    void aborts();
    void nextCallStartsWithoutAbort();
    void portFailures_data();
    void portFailures();
    void busyQuestionNamesLastOpenedPort();
    void busyQuestionNamesTheHolder();
    void storedNumbersThatOverflow_data();
    void storedNumbersThatOverflow();
    void storedCommandTextsRefusedAtStart_data();
    void storedCommandTextsRefusedAtStart();
    void waitBeforeClosingInput_data();
    void waitBeforeClosingInput();
    void missingMessageData();
    void zeroWaitTimes();
    void connectTime_data();
    void connectTime();
    void faultyModems_data();
    void faultyModems();
    void results_data();
    void results();
    void okBeforeAFloodInOneRead_data();
    void okBeforeAFloodInOneRead();
    void deviceGoneDuringWaits_data();
    void deviceGoneDuringWaits();
    void portFailureDetails_data();
    void portFailureDetails();
    void settingsChangedDuringACall();
};

void TestSendCall::typicalSend()
{
    CallFixture f;
    qint64 closedAt = -1;
    // Starts as true, so the check further down passes only if the close handler ran and found the
    // port closed.
    bool openAtClose = true;
    f.view.setOnClose([&] {
        closedAt = f.clock.elapsed();
        openAtClose = f.modem.isOpen();
    });
    // While the centre is dialled: the modem test's wait timer is stopped,
    // the settle timer still runs, the countdown runs.
    QList<bool> timersAtDial;
    QString connectStateAtDial;
    f.modem.afterLine(2, [&] {
        timersAtDial = {f.clock.isActive(CallTimer::Wait), f.clock.isActive(CallTimer::Countdown),
                        f.clock.isActive(CallTimer::Settle)};
        connectStateAtDial = f.state.ConnectState;
    });
    f.run();

    // In the order Wait, Countdown, Settle.
    QCOMPARE(timersAtDial, QList<bool>({false, true, true}));
    QCOMPARE(connectStateAtDial, QStringLiteral("Connect"));
    QCOMPARE(f.modem.lines(), kTypicalLines);
    // Each write is one complete command: exactly one CR, at its end, and no LF.
    for (const QString& w : f.modem.writes())
        QVERIFY2(w.endsWith(u'\r') && w.count(u'\r') == 1 && !w.contains(u'\n'), qPrintable(w));
    QCOMPARE(f.modem.settings(), QStringLiteral("2400,N,8,1"));
    QCOMPARE(f.modem.commPort(), qint16(1));

    // Each reply comes 20 ms after its line; then the wait that follows it.
    const QList<qint64> waitsAfter = {2000, 15000, 5000, 4000, 4000, 4000,
                                      4000, 3000,  3000, 3000, 3000};
    const QList<qint64>& times = f.modem.writeTimes();
    QCOMPARE(times.first(), qint64(0));
    // With 20 ms for each reply, the centre goes out at 2020, the destination at 17040, the first
    // setup command at 22060, the first message element at 38140 and the closing code at 50220.
    for (int i = 0; i < waitsAfter.size(); ++i)
        QCOMPARE(times[i + 1] - times[i], 20 + waitsAfter[i]);
    // The line must be hung up before the window goes away.
    QVERIFY(!openAtClose);
    // The closing code is answered at 50240 and wait time 5 adds 3000, so the window closes at
    // 53240.
    QCOMPARE(closedAt, times.last() + 20 + 3000);

    const QStringList expectedStatus = {
        QStringLiteral("モデムをテストしています(1回目)．．．"),
        QStringLiteral("メッセージセンター 030-77-161 に接続しています．．．"),
        QStringLiteral("次の処理を待っています（待ち時間１）．．．"),
        QStringLiteral("送信先電話番号を設定しています．．．"),
        QStringLiteral("次の処理を待っています（待ち時間２）．．．"),
        QStringLiteral("ショートメッセージ送信の手続きをしています．．．"),
        QStringLiteral("次の処理を待っています（待ち時間３）．．．"),
        QStringLiteral("ショートメッセージ送信の手続きをしています．．．"),
        QStringLiteral("次の処理を待っています（待ち時間３）．．．"),
        QStringLiteral("ショートメッセージ送信の手続きをしています．．．"),
        QStringLiteral("次の処理を待っています（待ち時間３）．．．"),
        QStringLiteral("ショートメッセージ送信の手続きをしています．．．"),
        QStringLiteral("次の処理を待っています（待ち時間３）．．．"),
        QStringLiteral("ショートメッセージを送信しています．．．"),
        QStringLiteral("回線を切断しています．．．"),
    };
    QCOMPARE(f.view.statusTexts(), expectedStatus);
    QCOMPARE(f.view.panelText(1), QStringLiteral("COM1"));
    QVERIFY(f.view.panelEnabled(1));
    QVERIFY(f.view.panelEnabled(2));
    QVERIFY(f.view.panelEnabled(3));
    // The countdown panel goes back to 30 after a reply, so a completed call does not leave a
    // partly run count.
    QCOMPARE(f.view.panelText(4), QStringLiteral("30秒"));

    // The window closes, then the completion box, then the main window.
    QCOMPARE(f.boxes.shown().size(), 1);
    QCOMPARE(f.boxes.shown()[0].title, QStringLiteral("送信完了"));
    // The connection counts from the centre's "OK" at 2.04 s to the end at 53.24 s. That is 51.2
    // s, shown in whole seconds as 00:51.
    QCOMPARE(f.boxes.shown()[0].text, QStringLiteral("送信を完了しました．\r\r接続時間　00:51"));
    QCOMPARE(f.boxes.shown()[0].icon, BoxIcon::Information);
    QCOMPARE(f.boxes.shown()[0].buttons, BoxButtons::Ok);
    // The last three journal entries fix the order: on success the window closes before the box
    // appears, whereas a failure shows its box first.
    QCOMPARE(f.view.journal().mid(f.view.journal().size() - 3),
             QStringList({QStringLiteral("close"), QStringLiteral("box:送信完了"),
                          QStringLiteral("main")}));
    checkEnded(f);

    QCOMPARE(f.state.ConnectState, QStringLiteral("Connect"));
    QCOMPARE(f.state.StepNumber, qint16(5));
    QCOMPARE(f.state.OpenedPort, qint16(1));
    QCOMPARE(f.state.AbortRequested, qint16(0));
    QCOMPARE(f.state.TimeoutCount, qint16(30));
    QCOMPARE(f.recent(0), QStringLiteral("0312345678"));
    QFile log(f.logPath());
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QList<QByteArray> logLines = log.readAll().split('\n');
    // Splitting at LF leaves the CR on each line, so the expected entry ends in "\r".
    QCOMPARE(logLines.size(), 4); // three lines and what follows the last LF
    QCOMPARE(logLines[2], QByteArray("26/12/20  10:00:53  0312345678            ") +
                              SendLog::toCp932(QStringLiteral("アイ１")) + "\r");
}

void TestSendCall::dialCommands_data()
{
    QTest::addColumn<QString>("lineKind");
    QTest::addColumn<QString>("centreLine");
    QTest::addColumn<QString>("destinationLine");
    QTest::addColumn<QString>("thirdSetupLine");
    QTest::addColumn<QString>("lastLine");

    // clang-format off
    QTest::newRow("0 tone")              << "0"  << "ATDT030-77-161;" << "ATDT0312345678;"    << "ATDT99#;"    << "ATDT1;";
    QTest::newRow("1 pulse")             << "1"  << "ATDP030-77-161;" << "ATDT0312345678;"    << "ATDT99#;"    << "ATDT1;";
    QTest::newRow("2 data/fax card")     << "2"  << "ATDV030-77-161;" << "ATD0312345678;"     << "ATD99#;"     << "ATD1;";
    QTest::newRow("3 data/fax adapter")  << "3"  << "ATDV030-77-161;" << "AT#STX=0312345678;" << "AT#STX=99#;" << "AT#STX=1;";
    QTest::newRow("4 digital, voice")    << "4"  << "ATDV030-77-161;" << "ATD0312345678;"     << "ATD99#;"     << "ATD1;";
    QTest::newRow("5 digital, no voice") << "5"  << "ATD030-77-161;"  << "ATD0312345678;"     << "ATD99#;"     << "ATD1;";
    // A kind that is not recognised adds no prefix, but the number and the semicolon are still
    // sent. The blank in "0 " is not trimmed, so that value is unknown as well.
    QTest::newRow("unknown kind")        << "6"  << "030-77-161;"     << "0312345678;"        << "99#;"        << "1;";
    QTest::newRow("kind with a blank")   << "0 " << "030-77-161;"     << "0312345678;"        << "99#;"        << "1;";
    // clang-format on
}

void TestSendCall::dialCommands()
{
    QFETCH(QString, lineKind);
    QFETCH(QString, centreLine);
    QFETCH(QString, destinationLine);
    QFETCH(QString, thirdSetupLine);
    QFETCH(QString, lastLine);

    CallFixture f;
    // The line kind is stored before run() because a call reads its settings when it starts.
    f.set(QStringLiteral("DialKind"), QStringLiteral("Value"), lineKind);
    f.run();
    const QStringList lines = f.modem.lines();
    // The number of lines does not depend on the line kind; only the prefixes change. That is what
    // makes the fixed positions below valid for each row.
    QCOMPARE(lines.size(), 12);
    QCOMPARE(lines[1], centreLine);
    QCOMPARE(lines[2], destinationLine);
    QCOMPARE(lines[5], thirdSetupLine);
    QCOMPARE(lines[11], lastLine);
    QCOMPARE(f.boxes.titles(), QStringList{QStringLiteral("送信完了")});
}

void TestSendCall::centreDialString_data()
{
    QTest::addColumn<QString>("lineKind");
    QTest::addColumn<QString>("outside");
    QTest::addColumn<QString>("sharp");
    QTest::addColumn<QString>("centreLine");

    // clang-format off
    QTest::newRow("tone, plain")                     << "0" << ""   << "False" << "ATDT030-77-161;";
    QTest::newRow("tone, #")                         << "0" << ""   << "True"  << "ATDT030-77-161#;";
    QTest::newRow("tone, # in lower case is off")    << "0" << ""   << "true"  << "ATDT030-77-161;";
    QTest::newRow("tone, # in capitals is off")      << "0" << ""   << "TRUE"  << "ATDT030-77-161;";
    QTest::newRow("pulse, # not added")              << "1" << ""   << "True"  << "ATDP030-77-161;";
    QTest::newRow("card, # not added")               << "2" << ""   << "True"  << "ATDV030-77-161;";
    QTest::newRow("digital, # not added")            << "5" << ""   << "True"  << "ATD030-77-161;";
    // An outside number is put before the centre's number with a comma after it. The comma is
    // added even if the stored text ends in one, so "0," gives "0,,030-77-161".
    QTest::newRow("outside line")                    << "0" << "0"  << "False" << "ATDT0,030-77-161;";
    QTest::newRow("outside line and #")              << "0" << "9"  << "True"  << "ATDT9,030-77-161#;";
    QTest::newRow("outside line with its own comma") << "0" << "0," << "False" << "ATDT0,,030-77-161;";
    QTest::newRow("unknown kind, #")                 << "x" << ""   << "True"  << "030-77-161;";
    // clang-format on
}

void TestSendCall::centreDialString()
{
    QFETCH(QString, lineKind);
    QFETCH(QString, outside);
    QFETCH(QString, sharp);
    QFETCH(QString, centreLine);

    CallFixture f;
    f.set(QStringLiteral("DialKind"), QStringLiteral("Value"), lineKind);
    f.set(QStringLiteral("OutSideNumber"), QStringLiteral("String"), outside);
    f.set(QStringLiteral("SharpPlus"), QStringLiteral("Value"), sharp);
    // The reply is tied to the exact expected text. If the call dialled anything else, this
    // silence would not apply and the time-out title below would not appear.
    f.modem.on(centreLine, Reply::silence()); // stop the call right there
    f.run();
    QCOMPARE(f.modem.lines().value(1), centreLine);
    QCOMPARE(f.state.DialString, centreLine);
    QCOMPARE(f.boxes.titles(), QStringList{QStringLiteral("ｴﾗｰ名：Time Out of 3rd DialStep.")});
}

void TestSendCall::stepFailures_data()
{
    QTest::addColumn<QString>("addAt0");
    QTest::addColumn<QString>("addAt1");
    QTest::addColumn<QString>("line");
    // How many times the line is answered "OK" before the scripted reply applies. It is needed for
    // texts that occur twice in a call, such as "ATDT#;" and "ATDT1;".
    QTest::addColumn<int>("okFirst");
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("lineCount");
    QTest::addColumn<qint64>("endsAt");

    // Marks rows whose end time is not compared; stepFailures() checks only values from 0 up.
    const qint64 unchecked = -1;
    // clang-format off
    // From connect step 2 on the driver ends the call itself and leaves
    // AbortRequested alone (lineCount above 3).
    QTest::newRow("modem test silent")                               << ""   << ""     << "AT"         << 0 << Reply::silence()                          << "ｴﾗｰ名：Can't Open COM Port of 1st DialStep." << kNoAnswerText      << 5  << qint64(15000);
    QTest::newRow("modem test answers ERROR")                        << ""   << ""     << "AT"         << 0 << errorReply()                              << "ｴﾗｰ名：Can't Open COM Port of 1st DialStep." << kNoAnswerText      << 5  << qint64(15000);
    QTest::newRow("modem test answers ok in lower case")             << ""   << ""     << "AT"         << 0 << Reply::text(QStringLiteral("\r\nok\r\n")) << "ｴﾗｰ名：Can't Open COM Port of 1st DialStep." << kNoAnswerText      << 5  << qint64(15000);
    // The modem test is answered at 20 and the first command follows at once. Five attempts of 3 s
    // end at 15020, with six lines in all, and the second command is never sent.
    QTest::newRow("first additional command ERROR, second not sent") << "X1" << "S0=0" << "ATX1"       << 0 << errorReply()                              << "ｴﾗｰ名：Can't Send AT of 2nd DialStep."       << kAddAtText         << 6  << qint64(15020);
    QTest::newRow("second additional command silent")                << "X1" << "S0=0" << "ATS0=0"     << 0 << Reply::silence()                          << "ｴﾗｰ名：Can't Send AT of 2nd DialStep."       << kAddAtText         << 7  << unchecked;
    // Dialling is not retried: the centre goes out at 2020, its refusal arrives at 2040 and the
    // call ends there after two lines.
    QTest::newRow("centre NO CARRIER")                               << ""   << ""     << kCentre      << 0 << noCarrierReply()                          << "ｴﾗｰ名：Can't Dial and Connect."              << kDialFailedText    << 2  << qint64(2040);
    QTest::newRow("centre ERROR")                                    << ""   << ""     << kCentre      << 0 << errorReply()                              << "ｴﾗｰ名：Can't Send AT of 3rd DialStep."       << kSendFailedNoComma << 2  << qint64(2040);
    QTest::newRow("centre silent")                                   << ""   << ""     << kCentre      << 0 << Reply::silence()                          << "ｴﾗｰ名：Time Out of 3rd DialStep."            << kTimeoutText       << 2  << qint64(2020 + 30000);
    QTest::newRow("destination NO CARRIER")                          << ""   << ""     << kDestination << 0 << noCarrierReply()                          << "ｴﾗｰ名：Can't Send AT of 1st ConnectStep."    << kSendFailed        << 3  << qint64(17060);
    QTest::newRow("destination ERROR")                               << ""   << ""     << kDestination << 0 << errorReply()                              << "ｴﾗｰ名：Can't Send AT of 1st ConnectStep."    << kSendFailed        << 3  << qint64(17060);
    // The destination is dialled at 17040, so thirty seconds of silence end the call at 47040.
    QTest::newRow("destination silent")                              << ""   << ""     << kDestination << 0 << Reply::silence()                          << "ｴﾗｰ名：Time Out of 1st ConnectStep."         << kTimeoutText       << 3  << qint64(17040 + 30000);
    QTest::newRow("setup command ERROR")                             << ""   << ""     << "ATDT99#;"   << 0 << errorReply()                              << "ｴﾗｰ名：Can't Send AT of 2nd ConnectStep."    << kSendFailed        << 6  << unchecked;
    QTest::newRow("second setup command silent")                     << ""   << ""     << "ATDT#;"     << 1 << Reply::silence()                          << "ｴﾗｰ名：Time Out of 2nd ConnectStep."         << kTimeoutText       << 5  << unchecked;
    QTest::newRow("message element NO CARRIER")                      << ""   << ""     << "ATDT3;"     << 0 << noCarrierReply()                          << "ｴﾗｰ名：Can't Send AT of 3rd ConnectStep."    << kSendFailed        << 9  << unchecked;
    QTest::newRow("first message element silent")                    << ""   << ""     << "ATDT1112#;" << 0 << Reply::silence()                          << "ｴﾗｰ名：Time Out of 3rd ConnectStep."         << kTimeoutText       << 8  << unchecked;
    QTest::newRow("last step ERROR")                                 << ""   << ""     << "ATDT1;"     << 1 << errorReply()                              << "ｴﾗｰ名：Can't Send AT of Last ConnectStep."   << kSendFailed        << 12 << unchecked;
    QTest::newRow("last step silent")                                << ""   << ""     << "ATDT1;"     << 1 << Reply::silence()                          << "ｴﾗｰ名：Time Out of Last ConnectStep."        << kTimeoutText       << 12 << unchecked;
    // clang-format on
}

void TestSendCall::stepFailures()
{
    QFETCH(QString, addAt0);
    QFETCH(QString, addAt1);
    QFETCH(QString, line);
    QFETCH(int, okFirst);
    QFETCH(Reply, reply);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(int, lineCount);
    QFETCH(qint64, endsAt);

    CallFixture f;
    f.set(QStringLiteral("AddATCommand"), QStringLiteral("AT0"), addAt0);
    f.set(QStringLiteral("AddATCommand"), QStringLiteral("AT1"), addAt1);
    // The lasting reply is set first and the counted "OK" after it, so the "OK" is used up before
    // the scripted reply takes over.
    f.modem.on(line, reply);
    if (okFirst > 0)
        f.modem.on(line, Reply::ok(), okFirst);
    qint64 closedAt = -1;
    f.view.setOnClose([&] { closedAt = f.clock.elapsed(); });
    f.run();

    QCOMPARE(f.boxes.shown().size(), 1);
    QCOMPARE(f.boxes.shown()[0].title, title);
    QCOMPARE(f.boxes.shown()[0].text, text);
    QCOMPARE(f.boxes.shown()[0].icon, BoxIcon::Exclamation);
    QCOMPARE(f.boxes.shown()[0].buttons, BoxButtons::Ok);
    QCOMPARE(f.state.BoxAnswer, kAnswerOk);
    // Told apart by title, because the number of lines would not do: a silent modem test writes
    // five lines through its retries, just as many as a silent second setup command.
    const bool driverEnds = title.contains(QStringLiteral("2nd ConnectStep")) ||
                            title.contains(QStringLiteral("3rd ConnectStep")) ||
                            title.contains(QStringLiteral("Last ConnectStep"));
    QCOMPARE(f.state.AbortRequested, driverEnds ? qint16(0) : qint16(-1));
    QCOMPARE(f.modem.lines().size(), lineCount);
    // Nothing may be written after the line that failed.
    QCOMPARE(f.modem.lines().last(), line);
    if (endsAt >= 0)
        QCOMPARE(closedAt, endsAt);
    // The box comes before the window goes.
    QVERIFY(f.view.journal().indexOf(QStringLiteral("box:") + title) <
            f.view.journal().indexOf(QStringLiteral("close")));
    checkEnded(f);
    checkNothingKept(f);
}

void TestSendCall::settleWaits_data()
{
    QTest::addColumn<QString>("addAt0");
    QTest::addColumn<QString>("addAt1");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QList<qint64>>("times");

    // clang-format off
    // The settle timer starts with the first settle wait and is never
    // stopped: the second wait ends at its next tick.
    QTest::newRow("no additional commands") << ""   << ""   << QStringList{"AT", kCentre}                 << QList<qint64>{0, 2020};
    // The first command goes out at 20 and is answered at 40. The timer starts then, and its ticks
    // at 1040 and 2040 end the two waits.
    QTest::newRow("first command only")     << "X1" << ""   << QStringList{"AT", "ATX1", kCentre}         << QList<qint64>{0, 20, 2040};
    // The empty first entry waits until 1020, and the second command is answered at 1040. The
    // timer kept its rhythm from 20, so the next tick comes at 2020, only 980 ms later.
    QTest::newRow("second command only")    << ""   << "M0" << QStringList{"AT", "ATM0", kCentre}         << QList<qint64>{0, 1020, 2020};
    QTest::newRow("both commands")          << "X1" << "M0" << QStringList{"AT", "ATX1", "ATM0", kCentre} << QList<qint64>{0, 20, 1040, 2040};
    // clang-format on
}

void TestSendCall::settleWaits()
{
    QFETCH(QString, addAt0);
    QFETCH(QString, addAt1);
    QFETCH(QStringList, lines);
    QFETCH(QList<qint64>, times);

    CallFixture f;
    f.set(QStringLiteral("AddATCommand"), QStringLiteral("AT0"), addAt0);
    f.set(QStringLiteral("AddATCommand"), QStringLiteral("AT1"), addAt1);
    // Ends the call at the centre, so the list of lines stops with the dial command.
    f.modem.on(kCentre, noCarrierReply());
    f.run();
    QCOMPARE(f.modem.lines(), lines);
    QCOMPARE(f.modem.writeTimes(), times);
    QCOMPARE(f.state.WaitDone, qint16(-1));
}

void TestSendCall::attemptsShowTheirNumber()
{
    CallFixture f;
    f.set(QStringLiteral("AddATCommand"), QStringLiteral("AT1"), QStringLiteral("M0"));
    // Each attempt is answered with ERROR, which does not end it early, so all five attempts take
    // their full time.
    f.modem.on(QStringLiteral("ATM0"), errorReply());
    f.run();
    // The modem test succeeds at the first attempt and shows one text. After that each attempt at
    // the second additional command shows its own number, from 1 to 5.
    QStringList expected = {QStringLiteral("モデムをテストしています(1回目)．．．")};
    for (int n = 1; n <= 5; ++n)
        expected << QStringLiteral("追加ATコマンド<2>を送信しています(%1回目)．．．").arg(n);
    QCOMPARE(f.view.statusTexts(), expected);
    // AT, then five attempts 3 s apart, after two settle ticks (the first
    // entry is empty but still waits).
    const QList<qint64>& times = f.modem.writeTimes();
    QCOMPARE(times.size(), 6);
    // The modem test is answered at 20, and the empty first entry waits for one tick of the settle
    // timer, at 1020.
    QCOMPARE(times[1], qint64(1020));
    for (int i = 2; i < 6; ++i)
        QCOMPARE(times[i] - times[i - 1], qint64(3000));
    QCOMPARE(f.state.ExchangeResult, false);
}

void TestSendCall::lateOkCompletesLaterAttempt()
{
    // The reply buffer is kept between attempts: an "OK" to the first
    // attempt that comes during the second completes it.
    CallFixture f;
    // Silence is the lasting reply, and the late "OK" set after it applies to the first "AT" only.
    // The second "AT" therefore gets no answer of its own.
    f.modem.on(QStringLiteral("AT"), Reply::silence());
    f.modem.on(QStringLiteral("AT"), Reply::ok(4000), 1);
    f.run();
    QCOMPARE(f.modem.lines().mid(0, 3),
             QStringList({QStringLiteral("AT"), QStringLiteral("AT"), kCentre}));
    // The first attempt runs from 0 to 3000 and the second starts at 3000. The "OK" to the first
    // arrives at 4000, and two settle seconds later the centre is dialled at 6000.
    QCOMPARE(f.modem.writeTimes()[2], qint64(4000 + 2000));
    QCOMPARE(f.boxes.titles(), QStringList{QStringLiteral("送信完了")});
}

void TestSendCall::replies_data()
{
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<QString>("title"); // "" for success
    // Measured from the destination line to the next one: the moment the reply is complete plus
    // wait time 2, which is 5000 ms. Rows that fail hold -1, which is not compared.
    QTest::addColumn<qint64>("nextLineAfter");

    const QString sendFailed = QStringLiteral("ｴﾗｰ名：Can't Send AT of 1st ConnectStep.");
    const QString timedOut = QStringLiteral("ｴﾗｰ名：Time Out of 1st ConnectStep.");
    // clang-format off
    QTest::newRow("OK")                                            << Reply::ok()                                                                     << ""         << qint64(20 + 5000);
    // "OK" arrives at 20 but does not count until its CR comes at 7000. The text must therefore be
    // kept across reads, and the wait starts from 7000.
    QTest::newRow("OK, its CR in a later read")                    << Reply::splitOk(20, 7000)                                                        << ""         << qint64(7000 + 5000);
    QTest::newRow("OK without CR")                                 << Reply::text(QStringLiteral("\r\nOK"))                                           << timedOut   << qint64(-1);
    QTest::newRow("OK with LF only")                               << Reply::text(QStringLiteral("\nOK\n"))                                           << timedOut   << qint64(-1);
    QTest::newRow("ok in lower case")                              << Reply::text(QStringLiteral("\r\nok\r\n"))                                       << timedOut   << qint64(-1);
    // "OK" is looked for before the failures, so a read that holds both counts as success. In the
    // row "ERROR, then OK later" the ERROR is seen alone and ends the step before the "OK" can
    // come.
    QTest::newRow("ERROR and OK in one read")                      << Reply::text(QStringLiteral("\r\nERROR\r\n\r\nOK\r\n"))                          << ""         << qint64(20 + 5000);
    QTest::newRow("OK inside other text")                          << Reply::text(QStringLiteral("xxOK\rzz"))                                         << ""         << qint64(20 + 5000);
    QTest::newRow("ERROR, then OK later")                          << errorReply().then(100, QStringLiteral("\r\nOK\r\n"))                            << sendFailed << qint64(-1);
    QTest::newRow("NO CARRIER")                                    << noCarrierReply()                                                                << sendFailed << qint64(-1);
    QTest::newRow("NO CARRIER without CR, then silence")           << Reply::text(QStringLiteral("NO CARRIER"))                                       << timedOut   << qint64(-1);
    // A reply that arrives together with the last count still wins, so the input has to be looked
    // at before the time-out is decided. One millisecond later is too late.
    QTest::newRow("OK in the same poll as the last count")         << Reply::ok(30000)                                                                << ""         << qint64(30000 + 5000);
    QTest::newRow("OK a moment after the last count")              << Reply::ok(30001)                                                                << timedOut   << qint64(-1);
    // The flood is longer than the buffer, so this "OK" is lost if the text is cut to its tail
    // before it is searched.
    QTest::newRow("OK, then a flood in the same read")             << Reply::text(QStringLiteral("\r\nOK\r\n") + kFlood)                              << ""         << qint64(20 + 5000);
    QTest::newRow("a flood, then OK in the same read")             << Reply::text(kFlood + QStringLiteral("\r\nOK\r\n"))                              << ""         << qint64(20 + 5000);
    // Here the tail has to survive the cut: the buffer must still end in "OK" when the CR arrives
    // in the next read, at 100 ms.
    QTest::newRow("a flood ending in OK, its CR in the next read") << Reply{{{20, kFlood + QStringLiteral("\r\nOK")}, {100, QStringLiteral("\r\n")}}} << ""         << qint64(100 + 5000);
    QTest::newRow("NO CARRIER, then a flood in the same read")     << Reply::text(QStringLiteral("\r\nNO CARRIER\r\n") + kFlood)                      << sendFailed << qint64(-1);
    QTest::newRow("a flood, then ERROR in a later read")           << Reply::text(kFlood).then(200, kFlood + QStringLiteral("ERROR\r"))               << sendFailed << qint64(-1);
    // clang-format on
}

void TestSendCall::replies()
{
    QFETCH(Reply, reply);
    QFETCH(QString, title);
    QFETCH(qint64, nextLineAfter);

    CallFixture f;
    f.modem.on(kDestination, reply);
    f.run();
    // Index 2 is the destination; the modem test and the centre come before it and are answered as
    // usual.
    const qint64 destinationAt = f.modem.writeTimes()[2];
    if (title.isEmpty()) {
        QCOMPARE(f.boxes.titles(), QStringList{QStringLiteral("送信完了")});
        QCOMPARE(f.modem.writeTimes()[3] - destinationAt, nextLineAfter);
    } else {
        QCOMPARE(f.boxes.titles(), QStringList{title});
        // A failed destination is not retried and nothing follows it.
        QCOMPARE(f.modem.lines().size(), 3);
        checkNothingKept(f);
    }
    checkEnded(f);
}

void TestSendCall::lateOkDoesNotCompleteNextCommand_data()
{
    QTest::addColumn<QString>("addAt0");
    QTest::addColumn<QString>("addAt1");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("title");

    // clang-format off
    QTest::newRow("additional commands")      << "X1" << "M0" << "ATX1"       << "ATM0"       << "ｴﾗｰ名：Can't Send AT of 2nd DialStep.";
    QTest::newRow("centre, then destination") << ""   << ""   << kCentre      << kDestination << "ｴﾗｰ名：Time Out of 1st ConnectStep.";
    QTest::newRow("setup commands")           << ""   << ""   << "ATDT#;"     << "ATDT#;"     << "ｴﾗｰ名：Time Out of 2nd ConnectStep.";
    QTest::newRow("message elements")         << ""   << ""   << "ATDT1112#;" << "ATDT3;"     << "ｴﾗｰ名：Time Out of 3rd ConnectStep.";
    // clang-format on
}

void TestSendCall::lateOkDoesNotCompleteNextCommand()
{
    // A second "OK" to a command comes during the wait after it; the input
    // is discarded before the next command, which gets no answer.
    QFETCH(QString, addAt0);
    QFETCH(QString, addAt1);
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, title);

    CallFixture f;
    f.set(QStringLiteral("AddATCommand"), QStringLiteral("AT0"), addAt0);
    f.set(QStringLiteral("AddATCommand"), QStringLiteral("AT1"), addAt1);
    // The order of these two rules matters in the "setup commands" row, where both texts are the
    // same: the single double "OK" is set last and is used for the first "ATDT#;", and the silence
    // is left for the second.
    f.modem.on(second, Reply::silence());
    // The extra "OK" at 500 ms falls inside the wait after the command, the shortest of which here
    // is the settle wait of about a second.
    f.modem.on(first, Reply::ok().then(500, QStringLiteral("\r\nOK\r\n")), 1);
    f.run();
    QCOMPARE(f.boxes.titles(), QStringList{title});
    QCOMPARE(f.modem.lines().last(), second);
    checkNothingKept(f);
}

void TestSendCall::countdownPanel()
{
    CallFixture f;
    f.modem.on(kCentre, Reply::silence());
    f.run();
    QStringList expected;
    // The panel is first written after one second, so it starts at 29 and runs down to 0. The
    // number is padded to two places, which gives " 9秒" below ten.
    for (int n = 29; n >= 0; --n)
        expected << QStringLiteral("%1秒").arg(n, 2);
    QCOMPARE(f.view.panelTexts(4), expected);
    QCOMPARE(f.view.panelText(4), QStringLiteral(" 0秒"));
    QCOMPARE(f.state.TimeoutCount, qint16(0));

    CallFixture g;
    // The ticks at one and two seconds show 29 and 28. The "OK" at 2.5 s then puts the panel back
    // to 30 before a third tick.
    g.modem.on(kCentre, Reply::ok(2500));
    g.run();
    QCOMPARE(g.view.panelTexts(4).mid(0, 3),
             QStringList({QStringLiteral("29秒"), QStringLiteral("28秒"), QStringLiteral("30秒")}));
}

void TestSendCall::aborts_data()
{
    // A row gives either a line number or a time. The clicks during waits need a time, because no
    // line is written then.
    QTest::addColumn<int>("afterLine"); // 0: at a time instead
    QTest::addColumn<qint64>("at");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<int>("lineCount");

    QTest::newRow("modem test") << 1 << qint64(0) << false << 1;
    // At 1500 the modem test has been answered and the centre, due at 2020, is not yet dialled, so
    // the call does not count as connected.
    QTest::newRow("settle wait") << 0 << qint64(1500) << false << 1;
    QTest::newRow("additional command") << 2 << qint64(0) << false << 2;
    QTest::newRow("dialling the centre") << 2 << qint64(0) << true << 2;
    // The times are taken from the typical call: wait 1 runs from 2040 to 17040, wait 2 from 17060
    // to 22060, and wait 5 from 50240 to 53240.
    QTest::newRow("wait 1") << 0 << qint64(10000) << true << 2;
    QTest::newRow("destination number") << 3 << qint64(0) << true << 3;
    QTest::newRow("wait 2") << 0 << qint64(20000) << true << 3;
    QTest::newRow("setup command") << 5 << qint64(0) << true << 5;
    QTest::newRow("wait 3") << 0 << qint64(24000) << true << 4;
    QTest::newRow("message element") << 8 << qint64(0) << true << 8;
    QTest::newRow("wait 4") << 0 << qint64(40000) << true << 8;
    QTest::newRow("last step") << 12 << qint64(0) << true << 12;
    QTest::newRow("wait 5") << 0 << qint64(52000) << true << 12;
}

void TestSendCall::aborts()
{
    QFETCH(int, afterLine);
    QFETCH(qint64, at);
    QFETCH(bool, connected);
    QFETCH(int, lineCount);

    CallFixture f;
    // Only this row stores an additional command. In the others it would shift each later line by
    // one and make the line numbers in the table wrong.
    if (QByteArray(QTest::currentDataTag()) == "additional command")
        f.set(QStringLiteral("AddATCommand"), QStringLiteral("AT0"), QStringLiteral("X1"));
    // A number already in the list shows that an aborted call neither replaces it nor moves it to
    // the next place.
    f.set(QStringLiteral("Recent"), QStringLiteral("Number0"), QStringLiteral("0111"));
    QString stateAtClick;
    // Notes the connection state before the click is handled, since the handler may change it.
    auto click = [&] {
        stateAtClick = f.state.ConnectState;
        f.call->Command2_Click();
    };
    if (afterLine > 0)
        f.modem.afterLine(afterLine, click);
    else
        f.clock.at(at, click);
    f.run();

    // An empty state means that the centre has not been dialled yet; it decides which text the box
    // shows.
    QCOMPARE(stateAtClick, connected ? QStringLiteral("Connect") : QString());
    QCOMPARE(f.boxes.shown().size(), 1);
    QCOMPARE(f.boxes.shown()[0].title, QStringLiteral("中断"));
    QCOMPARE(f.boxes.shown()[0].text, connected ? QStringLiteral("接続先から切断しました．")
                                                : QStringLiteral("中断しました．"));
    QCOMPARE(f.boxes.shown()[0].icon, BoxIcon::Exclamation);
    QCOMPARE(f.boxes.shown()[0].buttons, BoxButtons::Ok);
    // Once connected the button hangs up before its box; before that the
    // port is left to the window.
    QCOMPARE(f.boxes.portOpenAtBox(), QList<bool>{!connected});
    QCOMPARE(f.state.AbortRequested, qint16(-1));
    // The row's line count is that of the moment of the click, so nothing more may be sent after
    // it.
    QCOMPARE(f.modem.lines().size(), lineCount);
    checkEnded(f);
    QVERIFY(!f.logExists());
    QCOMPARE(f.recent(0), QStringLiteral("0111"));
    QCOMPARE(f.recent(1), QStringLiteral("Nothing"));
}

void TestSendCall::nextCallStartsWithoutAbort()
{
    CallFixture f;
    // Leaves AbortRequested at -1 in the shared state. The next call uses the same state and has
    // to clear it, or it would end at once.
    f.modem.afterLine(1, [&] { f.call->Command2_Click(); });
    f.run();
    QCOMPARE(f.state.AbortRequested, qint16(-1));

    f.newWindow();
    f.boxes.clear();
    f.run();
    QCOMPARE(f.boxes.titles(), QStringList{QStringLiteral("送信完了")});
    QCOMPARE(f.state.AbortRequested, qint16(0));
    // The modem keeps the lines of both calls. The aborted one wrote only "AT", so skipping one
    // line leaves the second call.
    QCOMPARE(f.modem.lines().mid(1), kTypicalLines);
    QVERIFY(f.logExists());
}

void TestSendCall::portFailures_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("times");
    QTest::addColumn<QString>("answers");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QString>("firstText");
    QTest::addColumn<int>("opens");

    const QString busy = QStringLiteral("通信ポートエラー");
    // No port has been opened yet, so the question names COM0 although the call is trying COM1.
    const QString busyText =
        QStringLiteral("通信ポート COM0 が既に開かれています．\rこの通信ポートを閉じますか？");
    const QString done = QStringLiteral("送信完了");
    // clang-format off
    QTest::newRow("no such port")                    << kPortInvalid    << 1 << ""    << QStringList{QStringLiteral("通信ポートエラー COM1")}       << QStringLiteral("通信ポートの番号が不正です．")                                  << 0;
    QTest::newRow("in use, No")                      << kPortInUse      << 1 << "N"   << QStringList{busy}                                  << busyText                                                          << 0;
    QTest::newRow("in use, Yes, then free")          << kPortInUse      << 1 << "Y"   << QStringList{busy, done}                            << busyText                                                          << 1;
    // Three refusals answered with Yes lead to a fourth attempt that succeeds, so the question
    // appears three times before the completion box.
    QTest::newRow("in use, Yes while it stays busy") << kPortInUse      << 3 << "YYY" << QStringList{busy, busy, busy, done}                << busyText                                                          << 1;
    QTest::newRow("in use, Yes twice, then No")      << kPortInUse      << 5 << "YYN" << QStringList{busy, busy, busy}                      << busyText                                                          << 0;
    // The second failure is queued by name in portFailures(), because the table has room for only
    // one code.
    QTest::newRow("in use, Yes, then no such port")  << kPortInUse      << 1 << "Y"   << QStringList{busy, QStringLiteral("通信ポートエラー COM1")} << busyText                                                          << 0;
    QTest::newRow("another code")                    << kPortOpenFailed << 1 << ""    << QStringList{QStringLiteral("エラー")}                 << QStringLiteral("未対応エラーです．プログラム開発者にご報告ください．\rERROR Number : 8102") << 0;
    // clang-format on
}

void TestSendCall::portFailures()
{
    QFETCH(int, code);
    QFETCH(int, times);
    QFETCH(QString, answers);
    QFETCH(QStringList, titles);
    QFETCH(QString, firstText);
    QFETCH(int, opens);

    CallFixture f;
    f.modem.failOpen(code, times);
    if (QByteArray(QTest::currentDataTag()) == "in use, Yes, then no such port")
        f.modem.failOpen(kPortInvalid, 1);
    // One letter per question, in order: Y for Yes, anything else for No.
    for (QChar a : answers)
        f.boxes.queueAnswer(a == u'Y' ? kAnswerYes : kAnswerNo);
    f.run();

    QCOMPARE(f.boxes.titles(), titles);
    QCOMPARE(f.boxes.shown()[0].text, firstText);
    const bool question = code == kPortInUse;
    QCOMPARE(f.boxes.shown()[0].icon, question ? BoxIcon::Question : BoxIcon::Exclamation);
    QCOMPARE(f.boxes.shown()[0].buttons, question ? BoxButtons::YesNo : BoxButtons::Ok);
    // Only successful openings are counted, so rows that never get the port expect 0.
    QCOMPARE(f.modem.openCount(), opens);
    // Every Yes closes the port before the next opening.
    QCOMPARE(f.modem.closeCount(), opens);
    checkEnded(f);
    if (titles.last() != QStringLiteral("送信完了")) {
        // A failure shows its box before the window closes, the reverse of a completed call.
        QCOMPARE(f.view.journal().mid(f.view.journal().size() - 3),
                 QStringList({QStringLiteral("box:") + titles.last(), QStringLiteral("close"),
                              QStringLiteral("main")}));
        QVERIFY(f.modem.lines().isEmpty());
        checkNothingKept(f);
        // The answer kept is that of the last box. When Yes is followed by "no such port", the
        // last box has only an OK button, so the result is kAnswerOk although the row began with a
        // question.
        QCOMPARE(f.state.BoxAnswer, question && titles.last() == QStringLiteral("通信ポートエラー")
                                        ? kAnswerNo
                                        : kAnswerOk);
    } else {
        QCOMPARE(f.modem.lines(), kTypicalLines);
    }
}

void TestSendCall::busyQuestionNamesLastOpenedPort()
{
    CallFixture f;
    f.set(QStringLiteral("PortNumber"), QStringLiteral("Value"), QStringLiteral("3"));
    // A completed call on COM3 leaves that number in the shared state, which is where the later
    // question takes it from.
    f.run();
    QCOMPARE(f.view.panelText(1), QStringLiteral("COM3"));

    // Another port is set now, but the question names the one last opened.
    f.set(QStringLiteral("PortNumber"), QStringLiteral("Value"), QStringLiteral("5"));
    f.newWindow();
    f.boxes.clear();
    f.modem.failOpen(kPortInUse);
    f.boxes.queueAnswer(kAnswerNo);
    f.run();
    QCOMPARE(f.boxes.texts(),
             QStringList{QStringLiteral(
                 "通信ポート COM3 が既に開かれています．\rこの通信ポートを閉じますか？")});
    // The port being tried is the new one, 5, even though the question names 3.
    QCOMPARE(f.modem.commPort(), qint16(5));
}

void TestSendCall::busyQuestionNamesTheHolder()
{
    // The question keeps its text and asks again on Yes; the device and who
    // holds it come as one more line, each time.
    CallFixture f;
    const QString holder = QStringLiteral(
        "/dev/ttyS0: in use by process 4242 (minicom), locked in /run/lock/LCK..ttyS0");
    // The device and the reason are passed separately, so the first 12 characters, "/dev/ttyS0: ",
    // are cut off here. The expected text has them joined again.
    f.modem.failOpen(kPortInUse, 2, QStringLiteral("/dev/ttyS0"), holder.mid(12));
    f.boxes.queueAnswer(kAnswerYes);
    f.boxes.queueAnswer(kAnswerNo);
    f.run();
    const QString question =
        QStringLiteral("通信ポート COM0 が既に開かれています．\rこの通信ポートを閉じますか？\r") +
        holder;
    QCOMPARE(f.boxes.texts(), QStringList({question, question}));
    QCOMPARE(f.call->result().end, CallResult::End::Declined);
}

void TestSendCall::storedNumbersThatOverflow_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");

    // clang-format off
    QTest::newRow("port")                    << "PortNumber" << "Value"  << "40000";
    QTest::newRow("wait time 1")             << "WaitTime"   << "Value1" << "32768";
    QTest::newRow("wait time 5, negative")   << "WaitTime"   << "Value5" << "-32769";
    QTest::newRow("wait time 3 rounds over") << "WaitTime"   << "Value3" << "32767.5";
    // clang-format on
}

void TestSendCall::storedNumbersThatOverflow()
{
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);

    CallFixture f;
    f.set(section, key, value);
    f.run();
    QCOMPARE(f.boxes.titles(), QStringList{QStringLiteral("エラー")});
    QCOMPARE(f.boxes.texts(),
             QStringList{QStringLiteral(
                 "未対応エラーです．プログラム開発者にご報告ください．\rERROR Number : 6")});
    // The numbers are read before the port is opened, so a bad one ends the call without touching
    // the modem, even wait time 5, which is used last.
    QCOMPARE(f.modem.openCount(), 0);
    checkEnded(f);
    checkNothingKept(f);
}

void TestSendCall::storedCommandTextsRefusedAtStart_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("text");

    const QString outside = QStringLiteral("外線発信番号に使用できない文字が含まれています．");
    const QString command = QStringLiteral("追加ATコマンドに使用できない文字が含まれています．");
    // clang-format off
    QTest::newRow("outside number splits the line") << "OutSideNumber/String" << "0\rATZ\r"           << outside;
    QTest::newRow("outside number ends the dial")   << "OutSideNumber/String" << "0;ATZ"              << outside;
    // A full-width digit looks like a number but is not one of the characters a dial command may
    // hold.
    QTest::newRow("outside number full-width")      << "OutSideNumber/String" << "０"                 << outside;
    QTest::newRow("command 0 holds two more")       << "AddATCommand/AT0"    << "S0=0\rATH1\nATZ"   << command;
    QTest::newRow("command 1 holds DEL")            << "AddATCommand/AT1"    << "Z\x7f"              << command;
    // clang-format on
}

void TestSendCall::storedCommandTextsRefusedAtStart()
{
    // The send request saw a clean store; another program changed it
    // before the call started. Nothing of it may reach the modem.
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, text);

    CallFixture f;
    // The table writes section and key as one text; the part before the slash is the section and
    // the rest is the key.
    f.set(key.section(u'/', 0, 0), key.section(u'/', 1), value);
    f.run();
    QCOMPARE(f.boxes.titles(), QStringList{QStringLiteral("エラー")});
    QCOMPARE(f.boxes.texts(), QStringList{text});
    QCOMPARE(f.modem.openCount(), 0);
    QCOMPARE(f.call->result().end, CallResult::End::SettingRefused);
    checkEnded(f);
    checkNothingKept(f);
}

void TestSendCall::waitBeforeClosingInput_data()
{
    QTest::addColumn<QString>("lineKind");
    QTest::addColumn<QString>("message");
    QTest::addColumn<qint64>("lastWait");

    // Characters of three kinds, so the message takes several elements.
    const QString full = QStringLiteral("アイウ１２３ＡＢＣアイウ１２３ＡＢＣアイ");
    // At the full 20 characters the last wait is longer than wait time 4: 3 s more for lines
    // dialled with ATDT after the centre (7 + 3 = 10) and 8 s more for the other kinds (7 + 8 =
    // 15). At 19 characters it is wait time 4 alone.
    QTest::newRow("20 characters, tone") << "0" << full << qint64(10000);
    // Pulse belongs with tone here, because only the centre is dialled with ATDP and the elements
    // go out with ATDT.
    QTest::newRow("20 characters, pulse (tones after the centre)") << "1" << full << qint64(10000);
    QTest::newRow("20 characters, ATD") << "2" << full << qint64(15000);
    QTest::newRow("20 characters, AT#STX=") << "3" << full << qint64(15000);
    QTest::newRow("20 characters, digital") << "5" << full << qint64(15000);
    QTest::newRow("19 characters, tone") << "0" << full.left(19) << qint64(7000);
    QTest::newRow("19 characters, ATD") << "2" << full.left(19) << qint64(7000);
}

void TestSendCall::waitBeforeClosingInput()
{
    QFETCH(QString, lineKind);
    QFETCH(QString, message);
    QFETCH(qint64, lastWait);

    CallFixture f;
    // Wait time 4 is given a value unlike the others, so a gap that used the wrong wait time would
    // show.
    f.setWaitTimes({1, 1, 1, 7, 1});
    f.set(QStringLiteral("DialKind"), QStringLiteral("Value"), lineKind);
    f.setMessage(message);
    f.run();
    QCOMPARE(f.boxes.titles(), QStringList{QStringLiteral("送信完了")});
    const QList<qint64>& times = f.modem.writeTimes();
    const int n = static_cast<int>(times.size());
    // Ensures that the loop below has gaps to check; with a single message element it would pass
    // without testing anything.
    QVERIFY(n > 10); // several message elements
    QCOMPARE(f.state.MessageCheckResult, QStringLiteral("Nothing"));
    QVERIFY(f.modem.lines().last().endsWith(QStringLiteral("1;")));
    // The gap between the last message element and the closing code, which is where the longer
    // wait applies.
    QCOMPARE(times[n - 1] - times[n - 2], 20 + lastWait);
    // Every wait between message elements is wait time 4.
    for (int i = 8; i < n - 1; ++i)
        QCOMPARE(times[i] - times[i - 1], qint64(20 + 7000));
}

void TestSendCall::missingMessageData()
{
    CallFixture f;
    // Empties a message code after the message was encoded, so the call finds the lack only when
    // it comes to key the message.
    f.state.MessageCodes[1].clear();
    f.run();
    QCOMPARE(f.boxes.titles(), QStringList{QStringLiteral("ｴﾗｰ名：Not Exist Send Message.")});
    QCOMPARE(f.boxes.texts(), QStringList{kMissingDataText});
    // The setup commands have been keyed, nothing of the message.
    QCOMPARE(f.modem.lines(), kTypicalLines.mid(0, 7));
    checkEnded(f);
    checkNothingKept(f);
}

void TestSendCall::zeroWaitTimes()
{
    CallFixture f;
    f.setWaitTimes({0, 0, 0, 0, 0});
    qint64 closedAt = -1;
    f.view.setOnClose([&] { closedAt = f.clock.elapsed(); });
    f.run();
    QCOMPARE(f.modem.lines(), kTypicalLines);
    const QList<qint64>& times = f.modem.writeTimes();
    // The settle wait before dialling does not depend on the stored wait times and still takes its
    // two ticks.
    QCOMPARE(times[1], qint64(2020));
    for (int i = 2; i < times.size(); ++i)
        QCOMPARE(times[i] - times[i - 1], qint64(20));
    // The last line goes out at 2220 and is answered at 2240. That is 0.2 s after the connection,
    // so the box shows 00:00.
    QCOMPARE(closedAt, times.last() + 20);
    QCOMPARE(f.boxes.texts(),
             QStringList{QStringLiteral("送信を完了しました．\r\r接続時間　00:00")});
}

void TestSendCall::connectTime_data()
{
    QTest::addColumn<int>("wait1");
    QTest::addColumn<QString>("shown");

    QTest::newRow("under a minute") << 15 << "00:51";
    // With 15 s for wait 1 the connection lasts 51.2 s. Raising it to 200 adds 185 s, which makes
    // 236.2 s or 03:56.
    QTest::newRow("a few minutes") << 200 << "03:56";
    // 3700 s for wait 1 makes 3736.2 s, one hour, 2 minutes and 16 seconds. Only minutes and
    // seconds within the hour are shown, so the text is 02:16.
    QTest::newRow("over an hour") << 3700 << "02:16";
}

void TestSendCall::connectTime()
{
    QFETCH(int, wait1);
    QFETCH(QString, shown);

    CallFixture f;
    f.setWaitTimes({wait1, 5, 4, 3, 3});
    f.run();
    QCOMPARE(f.boxes.texts(),
             QStringList{QStringLiteral("送信を完了しました．\r\r接続時間　") + shown});
}

void TestSendCall::faultyModems_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<int>("vanishAfter");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");

    // Holds "OK" without a CR and an unfinished "ERRO", so it comes close to a reply but never is
    // one. The length is given because the text has control and non-ASCII characters in it.
    const QString garbage = QString::fromLatin1("\x01\xff~~garbage OK ERRO\n\x7f", 21);
    // clang-format off
    QTest::newRow("garbage flood at the modem test")   << "AT"         << Reply::flood(garbage, 5, 40000)              << -1 << "ｴﾗｰ名：Can't Open COM Port of 1st DialStep." << kNoAnswerText;
    QTest::newRow("garbage flood at the destination")  << kDestination << Reply::flood(garbage.repeated(50), 1, 40000) << -1 << "ｴﾗｰ名：Time Out of 1st ConnectStep."         << kTimeoutText;
    // The number counts the lines written before the device goes. The call must report the loss
    // and write nothing more, even where a silent modem would have led to a retry.
    QTest::newRow("device gone during the modem test") << ""           << Reply::ok()                                  << 1  << "エラー"                                       << "未対応エラーです．プログラム開発者にご報告ください．\rERROR Number : 8106";
    QTest::newRow("device gone after the destination") << ""           << Reply::ok()                                  << 3  << "エラー"                                       << "未対応エラーです．プログラム開発者にご報告ください．\rERROR Number : 8106";
    QTest::newRow("device gone during the message")    << ""           << Reply::ok()                                  << 9  << "エラー"                                       << "未対応エラーです．プログラム開発者にご報告ください．\rERROR Number : 8106";
    // clang-format on
}

void TestSendCall::faultyModems()
{
    QFETCH(QString, line);
    QFETCH(Reply, reply);
    QFETCH(int, vanishAfter);
    QFETCH(QString, title);
    QFETCH(QString, text);

    CallFixture f;
    if (!line.isEmpty())
        f.modem.on(line, reply);
    if (vanishAfter > 0)
        f.modem.vanishAfter(vanishAfter);
    f.run();
    QCOMPARE(f.boxes.titles(), QStringList{title});
    QCOMPARE(f.boxes.texts(), QStringList{text});
    if (vanishAfter > 0)
        QCOMPARE(f.modem.lines().size(), vanishAfter);
    checkEnded(f);
    checkNothingKept(f);
}

void TestSendCall::okBeforeAFloodInOneRead_data()
{
    QTest::addColumn<QString>("line");
    // The three rows stand for the three ways a reply is awaited: with retries, against the
    // countdown, and in the driver of the later steps. Each must search the text before it is cut.
    QTest::newRow("modem test, retried") << "AT";
    QTest::newRow("centre, timed") << kCentre;
    QTest::newRow("setup command, the driver's own buffer") << "ATDT99#;";
}

void TestSendCall::okBeforeAFloodInOneRead()
{
    // The buffer keeps only a flood's tail; the reply at its head counts.
    QFETCH(QString, line);
    CallFixture f;
    f.modem.on(line, Reply::text(QStringLiteral("\r\nOK\r\n") + kFlood));
    f.run();
    QCOMPARE(f.boxes.titles(), QStringList{QStringLiteral("送信完了")});
    QCOMPARE(f.modem.lines(), kTypicalLines);
    // The 70 KiB flood must have been cut to at most 64 KiB, so the reply is found without letting
    // the buffer grow.
    QVERIFY(f.state.ModemReply.size() <= 64 * 1024);
}

void TestSendCall::deviceGoneDuringWaits_data()
{
    QTest::addColumn<QString>("silentLine"); // left unanswered, so the call polls there
    QTest::addColumn<qint64>("at");
    QTest::addColumn<int>("lineCount");
    QTest::addColumn<bool>("sent");

    // Waits 1 to 5 of the typical call: wait 5 starts at 50.24 s, when the
    // end code is answered, and the last wait 4 at 47.22 s, after the last
    // message code.
    // clang-format off
    QTest::newRow("settle wait")                << QString() << qint64(1500)  << 1  << false;
    QTest::newRow("wait 1")                     << QString() << qint64(10000) << 2  << false;
    QTest::newRow("wait 2")                     << QString() << qint64(20000) << 3  << false;
    QTest::newRow("wait 3")                     << QString() << qint64(24000) << 4  << false;
    QTest::newRow("wait 4")                     << QString() << qint64(40000) << 8  << false;
    QTest::newRow("wait 4, after the last code") << QString() << qint64(49000) << 11 << false;
    QTest::newRow("wait 5, after the end code") << QString() << qint64(52000) << 12 << true;
    // The second "AT" goes out at 3000, so two lines have been written when the device goes at
    // 4000.
    QTest::newRow("polling the modem test")     << "AT"      << qint64(4000)  << 2  << false;
    QTest::newRow("polling the centre")         << kCentre   << qint64(10000) << 2  << false;
    // clang-format on
}

void TestSendCall::deviceGoneDuringWaits()
{
    // The call ends the moment the device goes, with one failed look at
    // the port, not when the wait or poll would have ended. Before the end
    // code is answered that is a failure; after it, in the wait before the
    // hang-up, the message is sent and only the hang-up is not confirmed.
    QFETCH(QString, silentLine);
    QFETCH(qint64, at);
    QFETCH(int, lineCount);
    QFETCH(bool, sent);

    CallFixture f;
    if (!silentLine.isEmpty())
        f.modem.on(silentLine, Reply::silence());
    // Must come before run(). It also acts as a check, since the test fails if the expected
    // warning never arrives.
    QTest::ignoreMessage(QtWarningMsg, "/dev/ttyUSB0: No such file or directory");
    f.modem.vanishAt(at, QStringLiteral("/dev/ttyUSB0"),
                     QStringLiteral("No such file or directory"));
    qint64 closedAt = -1;
    f.view.setOnClose([&] { closedAt = f.clock.elapsed(); });
    f.run();

    // The window closes in the same millisecond in which the device goes, so the loss has to wake
    // the call and not wait for the next tick.
    QCOMPARE(closedAt, at);
    QCOMPARE(f.modem.operationsAfterVanishing(), 1);
    QCOMPARE(f.modem.lines().size(), lineCount);
    const CallResult& result = f.call->result();
    checkEnded(f);
    if (sent) {
        // Connected at 2.04 s, just before wait 1.
        QCOMPARE(f.boxes.titles(), QStringList{QStringLiteral("送信完了")});
        // From 2.04 s to 52 s is 49.96 s. Fractions are dropped, not rounded, so the box shows
        // 00:49.
        QCOMPARE(f.boxes.texts(),
                 QStringList{QStringLiteral("送信を完了しました．\r\r接続時間　00:49")});
        QCOMPARE(f.view.journal().mid(f.view.journal().size() - 3),
                 QStringList({QStringLiteral("close"), QStringLiteral("box:送信完了"),
                              QStringLiteral("main")}));
        QCOMPARE(result.end, CallResult::End::Completed);
        // The one thing that tells this result from an ordinary completion, together with the
        // error detail. The error code stays 0 because the message counts as sent.
        QVERIFY(!result.hangUpConfirmed);
        QCOMPARE(result.errorCode, 0);
        QCOMPARE(result.errorDetail, QStringLiteral("/dev/ttyUSB0: No such file or directory"));
        QVERIFY(result.logWritten);
        QVERIFY(result.recentWritten);
        QCOMPARE(f.recent(0), QStringLiteral("0312345678"));
        QFile log(f.logPath());
        QVERIFY(log.open(QIODevice::ReadOnly));
        QCOMPARE(log.readAll().count("\r\n"), 3);
        // The checks below describe a failed call, which this row is not.
        return;
    }
    QCOMPARE(f.boxes.titles(), QStringList{QStringLiteral("エラー")});
    QCOMPARE(f.boxes.texts(),
             QStringList{QStringLiteral("未対応エラーです．プログラム開発者にご報告ください．\r"
                                        "ERROR Number : 8106\r"
                                        "/dev/ttyUSB0: No such file or directory")});
    QCOMPARE(result.end, CallResult::End::PortFailure);
    QCOMPARE(result.errorCode, kPortDeviceLost);
    checkNothingKept(f);
}

void TestSendCall::portFailureDetails_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("detail");

    const QString unknown =
        QStringLiteral("未対応エラーです．プログラム開発者にご報告ください．\rERROR Number : ");
    const QString denied = QStringLiteral("/dev/ttyS0: Permission denied");
    const QString missing = QStringLiteral("/dev/ttyUSB3: No such file or directory");
    const QString join = QStringLiteral(
        "members of group dialout may open it: usermod -aG dialout kai, then log in again");
    // clang-format off
    QTest::newRow("no access")                    << kPortNoAccess   << "/dev/ttyS0"   << "Permission denied"              << ""   << "エラー"           << unknown + QStringLiteral("8101\r") + denied                                    << denied;
    // The hint becomes a further line in the box but stays apart in the result: it goes to
    // errorHint and not into errorDetail.
    QTest::newRow("no access, the group to join") << kPortNoAccess   << "/dev/ttyS0"   << "Permission denied"              << join << "エラー"           << unknown + QStringLiteral("8101\r") + denied + u'\r' + join                   << denied;
    QTest::newRow("open failed")                  << kPortOpenFailed << "/dev/ttyUSB0" << "Inappropriate ioctl for device" << ""   << "エラー"           << unknown + QStringLiteral("8102\r/dev/ttyUSB0: Inappropriate ioctl for device") << "/dev/ttyUSB0: Inappropriate ioctl for device";
    QTest::newRow("no such device")               << kPortInvalid    << "/dev/ttyUSB3" << "No such file or directory"      << ""   << "通信ポートエラー COM1" << QStringLiteral("通信ポートの番号が不正です．\r") + missing                                   << missing;
    // With neither a device nor a reason the box keeps its plain text, and nothing is logged.
    QTest::newRow("no device for the number")     << kPortInvalid    << ""             << ""                               << ""   << "通信ポートエラー COM1" << "通信ポートの番号が不正です．"                                                               << "";
    // clang-format on
}

void TestSendCall::portFailureDetails()
{
    // The device and the reason go to the box, the result and the call's
    // logging category; the call itself prints nothing, the host decides.
    QFETCH(int, code);
    QFETCH(QString, device);
    QFETCH(QString, reason);
    QFETCH(QString, hint);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(QString, detail);

    CallFixture f;
    f.modem.failOpen(code, 1, device, reason, hint);
    // Both captures must be in place before run(). The message handler takes the log messages
    // away, so anything left on standard error was printed by the call directly.
    CapturedStderr captured;
    CapturedMessages messages;
    f.run();
    // Taken before the comparisons, so that only what the call itself produced is examined.
    const QStringList logged = messages.take();
    const QString err = captured.text();

    QCOMPARE(f.boxes.titles(), QStringList{title});
    QCOMPARE(f.boxes.texts(), QStringList{text});
    QCOMPARE(f.call->result().errorCode, code);
    QCOMPARE(f.call->result().errorDetail, detail);
    QCOMPARE(f.call->result().errorHint, hint);
    QStringList expected;
    // Detail and hint are logged as separate messages, in this order, and an empty one is left
    // out.
    for (const QString& line : {detail, hint})
        if (!line.isEmpty())
            expected << QStringLiteral("kelvaro.call: ") + line;
    QCOMPARE(logged, expected);
    QCOMPARE(err, QString());
    checkEnded(f);
}

void TestSendCall::settingsChangedDuringACall()
{
    // The call reads a snapshot when it starts: a change the settings
    // dialog makes while it runs counts from the next call on.
    CallFixture f;
    f.modem.afterLine(2, [&] {
        f.set(QStringLiteral("DialKind"), QStringLiteral("Value"), QStringLiteral("2"));
        f.set(QStringLiteral("WaitTime"), QStringLiteral("Value5"), QStringLiteral("7"));
    });
    f.run();
    QCOMPARE(f.modem.lines(), kTypicalLines);
    // Wait time 5 is used last. If the call read it from the store only then, it would find the
    // new 7 in place of 3.
    QCOMPARE(f.state.WaitTimeSetting[5], qint16(3));
    QCOMPARE(f.call->result().end, CallResult::End::Completed);

    f.newWindow();
    f.run();
    // The modem keeps the lines of both calls, so those of the first are skipped.
    const QStringList second = f.modem.lines().mid(kTypicalLines.size());
    // Line kind 2 dials the centre with ATDV and the rest with ATD, so these lines show that the
    // second call read the changed setting.
    QCOMPARE(second.value(1), QStringLiteral("ATDV030-77-161;"));
    QCOMPARE(second.value(2), QStringLiteral("ATD0312345678;"));
    QCOMPARE(second.last(), QStringLiteral("ATD1;"));
    QCOMPARE(f.state.WaitTimeSetting[5], qint16(7));
    QCOMPARE(f.call->result().end, CallResult::End::Completed);
}

// results_data() and results() are defined after this line. They still run, because they are
// declared as slots in the class above.
QTEST_GUILESS_MAIN(TestSendCall)
#include "tst_send_call.moc"

// What a host without boxes learns of the end: each way out of a call, the
// step and kind of a failure, and whether the message had been keyed.
void TestSendCall::results_data()
{
    using End = CallResult::End;
    using Step = CallResult::Step;
    using Failure = CallResult::Failure;
    QTest::addColumn<QString>("line"); // the line answered by `reply`
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<int>("openFailure");    // a code every opening fails with
    QTest::addColumn<int>("abortAfterLine"); // 0: no abort
    QTest::addColumn<End>("end");
    QTest::addColumn<Step>("step");
    QTest::addColumn<Failure>("failure");
    QTest::addColumn<int>("errorCode");
    QTest::addColumn<bool>("keyed");

    // clang-format off
    QTest::newRow("completed")            << QString()           << Reply::ok()        << 0              << 0 << End::Completed   << Step::None        << Failure::None      << 0             << true;
    QTest::newRow("modem silent")         << "AT"                << Reply::silence()   << 0              << 0 << End::StepFailed  << Step::ModemTest   << Failure::NoAnswer  << 0             << false;
    QTest::newRow("centre no carrier")    << kCentre             << noCarrierReply()   << 0              << 0 << End::StepFailed  << Step::DialCentre  << Failure::NoCarrier << 0             << false;
    QTest::newRow("destination error")    << kDestination        << errorReply()       << 0              << 0 << End::StepFailed  << Step::Destination << Failure::Error     << 0             << false;
    QTest::newRow("setup time-out")       << "ATDT99#;"          << Reply::silence()   << 0              << 0 << End::StepFailed  << Step::Setup       << Failure::TimedOut  << 0             << false;
    QTest::newRow("message error")        << "ATDT3;"            << errorReply()       << 0              << 0 << End::StepFailed  << Step::Message     << Failure::Error     << 0             << false;
    // "ATDT1;" occurs first as the last setup command, so a refusal from the start is reported for
    // Step::Setup and not for the closing code.
    QTest::newRow("input mode no carrier")<< "ATDT1;"            << noCarrierReply()   << 0              << 0 << End::StepFailed  << Step::Setup       << Failure::NoCarrier << 0             << false;
    // Declining the question is a way out of its own: the result is Declined with error code 0,
    // although the port had refused with kPortInUse.
    QTest::newRow("busy port declined")   << QString()           << Reply::ok()        << kPortInUse     << 0 << End::Declined    << Step::None        << Failure::None      << 0             << false;
    QTest::newRow("no such port")         << QString()           << Reply::ok()        << kPortInvalid   << 0 << End::PortFailure << Step::None        << Failure::None      << kPortInvalid  << false;
    QTest::newRow("no access")            << QString()           << Reply::ok()        << kPortNoAccess  << 0 << End::PortFailure << Step::None        << Failure::None      << kPortNoAccess << false;
    QTest::newRow("aborted in the modem test") << QString()      << Reply::ok()        << 0              << 1 << End::Aborted     << Step::None        << Failure::None      << 0             << false;
    QTest::newRow("aborted after the codes")   << QString()      << Reply::ok()        << 0              << 12 << End::Aborted    << Step::None        << Failure::None      << 0             << true;
    // clang-format on
}

void TestSendCall::results()
{
    QFETCH(QString, line);
    QFETCH(Reply, reply);
    QFETCH(int, openFailure);
    QFETCH(int, abortAfterLine);

    CallFixture f;
    if (!line.isEmpty())
        f.modem.on(line, reply);
    if (openFailure != 0)
        f.modem.failOpen(openFailure, 1);
    // The busy port's question is answered No.
    f.boxes.queueAnswer(kAnswerNo);
    if (abortAfterLine > 0)
        f.modem.afterLine(abortAfterLine, [&] { f.call->Command2_Click(); });
    f.run();

    const CallResult& result = f.call->result();
    // QTEST compares with the named column of the current row, so these expected values need no
    // QFETCH.
    QTEST(result.end, "end");
    QTEST(result.step, "step");
    QTEST(result.failure, "failure");
    QTEST(result.errorCode, "errorCode");
    QTEST(result.messageKeyed, "keyed");
    // Only a device lost before the hang-up leaves the hang-up unconfirmed.
    QVERIFY(result.hangUpConfirmed);
    const bool completed = result.end == CallResult::End::Completed;
    // The log, the recent list, the connection time and the log path go together: a completed call
    // has all of them and any other end has none.
    QCOMPARE(result.logWritten, completed);
    QCOMPARE(result.recentWritten, completed);
    QCOMPARE(result.connectTime.isEmpty(), !completed);
    QCOMPARE(result.logPath, completed ? f.logPath() : QString());
}
