// SPDX-License-Identifier: GPL-3.0-or-later
// The real send call (the termios port, QTimer, the event loop) on a modemsim
// pseudo-terminal with wait times 0: what the message centre decoded, the
// send log and the recent list, and how faults of the modem end the call.

#include "call/CallSettings.h"
#include "call/CallTimers.h"
#include "call/QtCallTimers.h"
#include "call/QtEventPump.h"
#include "call/SendCall.h"
#include "call/SendLog.h"
#include "call/StoredCallRecords.h"
#include "call/SystemClock.h"
#include "message/MessageEncoder.h"
#include "port/TtyModemPort.h"
#include "port/UucpLock.h"
#include "settings/PortDevice.h"
#include "settings/SettingsStore.h"
#include "state/SharedState.h"
#include "support/ModemSimProcess.h"
#include "support/RecordingBoxes.h"
#include "support/RecordingView.h"
#include "support/TestConfigHome.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace kelvaro;

namespace {

// Runs complete send calls against a simulated modem and compares three outcomes: the boxes and
// status texts of the call, the modem's own record of what it decoded, and the log and settings
// left on disk. Port, timers, event pump and clock are the real ones, while view and boxes only
// record, so no window is needed. Each row starts a modem, possibly with a fault option, makes one
// call and then reads the modem's record. A successful call must leave one log entry and a recent
// number; a failed one must leave neither.
const QString kCentre = QStringLiteral("0570-01-2345");
const QString kDestination = QStringLiteral("09012345678");
// Passed as the default when reading a setting, so a missing value can be told from a stored one.
// The message check result is compared with it as well, where it stands for an accepted message.
const QString kNothing = QString::fromLatin1(SettingsStore::kMissing);

// A whole call far longer than this is a hang.
constexpr int kCallLimitMs = 20000;

// What a call left behind, copied out because the port, timers, view and boxes are locals of
// runCall and are gone when it returns.
struct CallRun
{
    QList<test::RecordingBoxes::Shown> boxes;
    QStringList statusTexts;
    int closed = 0;
    int mainShown = 0;
    // This and timerActive start at the value the tests reject, so a result that was not filled in
    // cannot pass.
    bool portOpen = true;
    bool timerActive = true;
    qint64 elapsedMs = 0;
};

} // namespace

// Qt Test runs init before and cleanup after each data row, so rows share no modem, log folder or
// store object. Within a row the order is startModem, runCall, onlyRecord: runCall selects port 1,
// whose device name startModem has stored, and the record is complete only after the call hangs
// up.
class TestEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void messageReachesTheCentre_data();
    void messageReachesTheCentre();
    void lineKinds_data();
    void lineKinds();
    void modemTestRetriedAfterError();
    void repliesInPieces();
    void failingModem_data();
    void failingModem();
    void portHeldByAnotherProgram();

private:
    bool startModem(const QStringList& extra = {});
    CallRun runCall(const QString& message, const QString& lineKind);
    // Usable only between init and cleanup, since it dereferences m_dir.
    QString logPath() const { return m_dir->filePath(QStringLiteral("DialData.log")); }
    QJsonObject onlyRecord();

    std::unique_ptr<QTemporaryDir> m_dir;
    // Null until startModem is called; onlyRecord and the tests use it unchecked, so each test
    // verifies startModem first.
    std::unique_ptr<ModemSimProcess> m_sim;
    std::unique_ptr<SettingsStore> m_store;
};

void TestEndToEnd::initTestCase()
{
    test::useFreshConfigHome();
    QVERIFY2(QFile::exists(ModemSimProcess::program()), qPrintable(ModemSimProcess::program()));
}

void TestEndToEnd::init()
{
    // Stored settings outlast the SettingsStore object. Without this, Number0 from an earlier
    // successful row would still be there when failingModem expects none.
    test::clearStore();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_store = std::make_unique<SettingsStore>();
}

void TestEndToEnd::cleanup()
{
    m_sim.reset();
    m_store.reset();
    m_dir.reset();
}

// Starts the simulator with instant dialling plus the row's own options, and returns false if it
// does not start. Needs the store made in init.
bool TestEndToEnd::startModem(const QStringList& extra)
{
    m_sim = std::make_unique<ModemSimProcess>();
    if (!m_sim->start(QStringList{QStringLiteral("--dial-ms-per-digit"), QStringLiteral("0")} +
                      extra))
        return false;
    // The pseudo-terminal's name is known only once the simulator is running, so the setting is
    // written after the start.
    m_store->WriteSetting(QStringLiteral("PortDevice"), QStringLiteral("COM1"), m_sim->device());
    return true;
}

// Stores the settings, encodes the message, runs one call to its end and gathers the result. The
// modem must already be started. Line kind is the stored DialKind value; lineKinds_data shows the
// dial commands expected for four of them.
CallRun TestEndToEnd::runCall(const QString& message, const QString& lineKind)
{
    m_store->WriteSetting(QStringLiteral("PortNumber"), QStringLiteral("Value"),
                          QStringLiteral("1"));
    m_store->WriteSetting(QStringLiteral("DialKind"), QStringLiteral("Value"), lineKind);
    // Value1 to Value5 are all set to 0, so the elapsed time shows only fixed pauses and
    // time-outs.
    for (int n = 1; n <= 5; ++n)
        m_store->WriteSetting(QStringLiteral("WaitTime"), QStringLiteral("Value%1").arg(n),
                              QStringLiteral("0"));

    SharedState state;
    EncodeMessage(message, state);
    // A refused message fails the test case here (QCOMPARE needs a void function).
    [&] { QCOMPARE(state.MessageCheckResult, kNothing); }();
    // QCOMPARE leaves only the lambda above, so after a refused message the row is marked as
    // failed but the call still runs.
    state.MessageText = message;
    state.CenterDialNumber = kCentre;
    state.DestinationNumber = kDestination;

    const SettingsStore& store = *m_store;
    // The port is given a number, not a path; the lambda looks the path up in the store, so number
    // 1 leads to the device saved under COM1.
    TtyModemPort port([&store](qint16 number) { return portDevicePath(store, number); });
    QtCallTimers timers;
    QtEventPump pump;
    SystemClock clock;
    test::RecordingView view;
    test::RecordingBoxes boxes;
    // Answers the Yes/No question in portHeldByAnotherProgram; No ends the call there instead of
    // closing the port.
    boxes.queueAnswer(kAnswerNo);
    StoredCallRecords records(*m_store, logPath());
    SendCall call(
        state, [&store] { return readCallSettings(store); }, records, port, timers, pump, clock,
        view, boxes);
    QElapsedTimer elapsed;
    // Started after the setup, so encoding and modem start do not count towards the limits the
    // tests check.
    elapsed.start();
    // Returns when the call is over, so everything below can be read without waiting.
    call.RunSendCall();

    CallRun result;
    result.elapsedMs = elapsed.elapsed();
    result.boxes = boxes.shown();
    result.statusTexts = view.statusTexts();
    result.closed = view.closeCount();
    result.mainShown = view.mainShownCount();
    result.portOpen = port.isOpen();
    // One timer still running is enough to set this; a finished call must have stopped all three.
    result.timerActive = timers.isActive(CallTimer::Wait) ||
                         timers.isActive(CallTimer::Countdown) ||
                         timers.isActive(CallTimer::Settle);
    return result;
}

// Gives an empty object when no record arrives or when there is more than one. Its fields then
// read as empty strings, so the caller's comparison fails with a clear mismatch.
QJsonObject TestEndToEnd::onlyRecord()
{
    // The modem writes its record once it sees the hang-up.
    if (!m_sim->waitForRecords(1))
        return {};
    const QList<QJsonObject> records = m_sim->records();
    return records.size() == 1 ? records.first() : QJsonObject();
}

void TestEndToEnd::messageReachesTheCentre_data()
{
    QTest::addColumn<QString>("message");
    // Wait times are 0, but a full message keeps its fixed pause before the end code.
    QTest::addColumn<int>("atLeastMs");
    // clang-format off
    QTest::newRow("katakana and a digit") << QStringLiteral("アイ１")                                 << 0;
    QTest::newRow("digits only")          << QStringLiteral("１２３")                                 << 0;
    // Ten kana, five digits and five letters make the 20 characters; the call must then take at
    // least 10000 ms.
    QTest::newRow("twenty characters")    << QStringLiteral("アイウエオカキクケコ１２３４５ＡＢＣＤＥ") << 10000;
    QTest::newRow("space, minus and yen") << QStringLiteral("ア　－￥Ａ")                             << 0;
    // clang-format on
}

void TestEndToEnd::messageReachesTheCentre()
{
    QFETCH(QString, message);
    QFETCH(int, atLeastMs);
    QVERIFY(startModem());
    const CallRun call = runCall(message, QStringLiteral("0"));
    QVERIFY2(call.elapsedMs >= atLeastMs, qPrintable(QString::number(call.elapsedMs)));

    QCOMPARE(call.boxes.size(), 1);
    QCOMPARE(call.boxes.first().title, QStringLiteral("送信完了"));
    QVERIFY(!call.portOpen);
    QVERIFY(!call.timerActive);
    QCOMPARE(call.closed, 1);
    QCOMPARE(call.mainShown, 1);

    const QJsonObject record = onlyRecord();
    QCOMPARE(record.value(QStringLiteral("result")).toString(), QStringLiteral("complete"));
    QCOMPARE(record.value(QStringLiteral("ended")).toString(), QStringLiteral("hang-up"));
    QCOMPARE(record.value(QStringLiteral("centre")).toString(), kCentre);
    QCOMPARE(record.value(QStringLiteral("destination")).toString(), kDestination);
    QCOMPARE(record.value(QStringLiteral("message")).toString(), message);

    QFile log(logPath());
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray bytes = log.readAll();
    QVERIFY(bytes.startsWith(SendLog::header()));
    // The folder is new for each row, so the log holds the header and this call's entry alone.
    // Cutting off the header leaves one line ending in CR LF.
    const QByteArray entry = bytes.mid(SendLog::header().size());
    QCOMPARE(entry.count("\r\n"), 1);
    QVERIFY(entry.endsWith("\r\n"));
    QVERIFY(entry.contains(kDestination.toLatin1()));
    // The log is compared as bytes, so the message has to be converted to CP932 before searching
    // for it.
    QVERIFY(entry.contains(SendLog::toCp932(message)));
    QCOMPARE(m_store->ReadSetting(QStringLiteral("Recent"), QStringLiteral("Number0"), kNothing),
             kDestination);
}

void TestEndToEnd::lineKinds_data()
{
    QTest::addColumn<QString>("lineKind");
    QTest::addColumn<QString>("centreCommand");
    QTest::addColumn<QString>("keyCommand");
    // clang-format off
    QTest::newRow("tone")       << QStringLiteral("0") << QStringLiteral("ATDT") << QStringLiteral("ATDT");
    // Only the centre's number is dialled by pulse; the key lines that follow still use ATDT.
    QTest::newRow("pulse")      << QStringLiteral("1") << QStringLiteral("ATDP") << QStringLiteral("ATDT");
    QTest::newRow("STX")        << QStringLiteral("3") << QStringLiteral("ATDV") << QStringLiteral("AT#STX=");
    QTest::newRow("plain dial") << QStringLiteral("5") << QStringLiteral("ATD")  << QStringLiteral("ATD");
    // clang-format on
}

void TestEndToEnd::lineKinds()
{
    QFETCH(QString, lineKind);
    QFETCH(QString, centreCommand);
    QFETCH(QString, keyCommand);
    QVERIFY(startModem());
    const CallRun call = runCall(QStringLiteral("アイ１"), lineKind);
    QCOMPARE(call.boxes.size(), 1);
    QCOMPARE(call.boxes.first().title, QStringLiteral("送信完了"));

    const QJsonObject record = onlyRecord();
    QCOMPARE(record.value(QStringLiteral("result")).toString(), QStringLiteral("complete"));
    QCOMPARE(record.value(QStringLiteral("destination")).toString(), kDestination);
    QCOMPARE(record.value(QStringLiteral("message")).toString(), QStringLiteral("アイ１"));
    const QJsonArray dials = record.value(QStringLiteral("dials")).toArray();
    // Ensures the loop below has key lines to check; with only the centre's line it would pass
    // without testing anything.
    QVERIFY(dials.size() > 2);
    // For the tone row this is ATDT0570-01-2345; with the hyphens kept. The closing semicolon
    // makes a modem return to command mode after dialling, so further commands can follow on the
    // open line.
    QCOMPARE(dials.first().toString(), centreCommand + kCentre + u';');
    // Starts at 1 because entry 0 is the centre's own dial line. In the plain dial row, a line
    // such as ATDT3; starts with ATD but is rejected for the T at index 3.
    for (qsizetype i = 1; i < dials.size(); ++i) {
        const QString line = dials.at(i).toString();
        // ATD is also the start of ATDT: the letter after the prefix must be a digit or #.
        QVERIFY2(line.startsWith(keyCommand) && !line.at(keyCommand.size()).isLetter(),
                 qPrintable(line));
    }
}

void TestEndToEnd::modemTestRetriedAfterError()
{
    // The test command only counts "OK": an ERROR waits out its 3 s attempt.
    QVERIFY(startModem({QStringLiteral("--fault"), QStringLiteral("error@1:AT")}));
    const CallRun call = runCall(QStringLiteral("アイ１"), QStringLiteral("0"));
    QCOMPARE(call.boxes.size(), 1);
    QCOMPARE(call.boxes.first().title, QStringLiteral("送信完了"));
    QVERIFY(call.statusTexts.contains(QStringLiteral("モデムをテストしています(1回目)．．．")));
    QVERIFY(call.statusTexts.contains(QStringLiteral("モデムをテストしています(2回目)．．．")));
    // The fault hits only the first AT, so the second attempt must succeed and no third may start.
    QVERIFY(!call.statusTexts.contains(QStringLiteral("モデムをテストしています(3回目)．．．")));
    QVERIFY(call.elapsedMs >= 3000);
    QCOMPARE(onlyRecord().value(QStringLiteral("message")).toString(), QStringLiteral("アイ１"));
}

void TestEndToEnd::repliesInPieces()
{
    // "OK" and its CR in separate reads, in the retried exchange, in the
    // dial steps and in the connect steps, which keep a buffer of their own.
    QStringList options;
    // ATDT0570* matches the centre's number, which begins with 0570. The patterns without a star
    // name one exact command line.
    for (const char* pattern : {"AT", "ATDT0570*", "ATDT#;", "ATDT3;"})
        options << QStringLiteral("--fault")
                << QStringLiteral("split-ok=30:") + QLatin1String(pattern);
    QVERIFY(startModem(options));
    const CallRun call = runCall(QStringLiteral("アイ１"), QStringLiteral("0"));
    QCOMPARE(call.boxes.size(), 1);
    QCOMPARE(call.boxes.first().title, QStringLiteral("送信完了"));
    // A second attempt would mean that the split OK was not put together within the first one.
    QVERIFY(!call.statusTexts.contains(QStringLiteral("モデムをテストしています(2回目)．．．")));
    const QJsonObject record = onlyRecord();
    QCOMPARE(record.value(QStringLiteral("result")).toString(), QStringLiteral("complete"));
    QCOMPARE(record.value(QStringLiteral("message")).toString(), QStringLiteral("アイ１"));
}

void TestEndToEnd::failingModem_data()
{
    QTest::addColumn<QStringList>("modemOptions");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("textStart");
    // The record the modem writes, or "" when nothing was dialled.
    QTest::addColumn<QString>("recordEnded");

    const QString fault = QStringLiteral("--fault");
    const QString sendFailed = QStringLiteral("ATコマンドの送信に失敗しました．");
    const QString hangUp = QStringLiteral("hang-up");
    // clang-format off
    QTest::newRow("centre dial answered ERROR")       << QStringList{fault, "error:ATDT0570*"}      << "ｴﾗｰ名：Can't Send AT of 3rd DialStep."    << sendFailed                                  << QString();
    QTest::newRow("centre dial answered NO CARRIER")  << QStringList{fault, "no-carrier:ATDT0570*"} << "ｴﾗｰ名：Can't Dial and Connect."           << QStringLiteral("ダイアルに失敗しました．") << QString();
    // From this row on the centre has been dialled, so the modem does write a record. The pattern
    // ATDT090* matches the start of the destination number.
    QTest::newRow("destination answered ERROR")       << QStringList{fault, "error:ATDT090*"}       << "ｴﾗｰ名：Can't Send AT of 1st ConnectStep." << sendFailed                                  << hangUp;
    QTest::newRow("setup code answered ERROR")        << QStringList{fault, "error:ATDT99#;"}       << "ｴﾗｰ名：Can't Send AT of 2nd ConnectStep." << sendFailed                                  << hangUp;
    QTest::newRow("message code answered NO CARRIER") << QStringList{fault, "no-carrier:ATDT3;"}    << "ｴﾗｰ名：Can't Send AT of 3rd ConnectStep." << sendFailed                                  << hangUp;
    // The @2 lets the first ATDT1; through and fails the second, which is the end code; the same
    // line occurs earlier in the call.
    QTest::newRow("end code answered ERROR")          << QStringList{fault, "error@2:ATDT1;"}       << "ｴﾗｰ名：Can't Send AT of Last ConnectStep." << sendFailed                                 << hangUp;
    // The fifth line is the first setup code; the device goes away unanswered.
    QTest::newRow("device vanishes mid-call")         << QStringList{"--vanish-after", "5"}         << "エラー" << "未対応エラーです．プログラム開発者にご報告ください．\rERROR Number : 8106" << "vanished";
    // clang-format on
}

void TestEndToEnd::failingModem()
{
    QFETCH(QStringList, modemOptions);
    QFETCH(QString, title);
    QFETCH(QString, textStart);
    QFETCH(QString, recordEnded);
    QVERIFY(startModem(modemOptions));
    const CallRun call = runCall(QStringLiteral("アイ１"), QStringLiteral("0"));

    QVERIFY2(call.elapsedMs < kCallLimitMs, qPrintable(QString::number(call.elapsedMs)));
    QCOMPARE(call.boxes.size(), 1);
    QCOMPARE(call.boxes.first().title, title);
    QVERIFY2(call.boxes.first().text.startsWith(textStart), qPrintable(call.boxes.first().text));
    QCOMPARE(call.boxes.first().icon, BoxIcon::Exclamation);
    QVERIFY(!call.portOpen);
    QVERIFY(!call.timerActive);
    QCOMPARE(call.closed, 1);
    QCOMPARE(call.mainShown, 1);
    // Folder and store were fresh for this row, so a log file or recent number found here could
    // only come from the failed call.
    QVERIFY(!QFile::exists(logPath()));
    QCOMPARE(m_store->ReadSetting(QStringLiteral("Recent"), QStringLiteral("Number0"), kNothing),
             kNothing);

    if (recordEnded.isEmpty()) {
        // Nothing was dialled: the modem, stopped now, has no call to record.
        m_sim->process().terminate();
        // Wait for the exit before reading, so that a record written while stopping would still be
        // noticed.
        QVERIFY(m_sim->process().waitForFinished(5000));
        QVERIFY(m_sim->records().isEmpty());
    } else {
        const QJsonObject record = onlyRecord();
        QCOMPARE(record.value(QStringLiteral("ended")).toString(), recordEnded);
        QCOMPARE(record.value(QStringLiteral("result")).toString(), QStringLiteral("incomplete"));
    }
}

void TestEndToEnd::portHeldByAnotherProgram()
{
    // Another program has the device: the call asks whether to close it;
    // No ends the call before anything is written. The lock file Qt wrote
    // for it names it under the question.
    QVERIFY(startModem());
    // Opened in this same process, which is why the expected text below names the test program and
    // its own process id. It must be open before runCall, so that the call finds the device taken.
    QSerialPort other;
    other.setPortName(m_sim->device());
    QVERIFY(other.open(QIODevice::ReadWrite));
    const CallRun call = runCall(QStringLiteral("アイ１"), QStringLiteral("0"));
    QCOMPARE(call.boxes.size(), 1);
    QCOMPARE(call.boxes.first().title, QStringLiteral("通信ポートエラー"));
    QCOMPARE(call.boxes.first().buttons, BoxButtons::YesNo);
    const QString lock =
        UucpLock::defaultFolders().value(0) + u'/' + UucpLock::fileNameFor(m_sim->device());
    QCOMPARE(call.boxes.first().text,
             QStringLiteral("通信ポート COM0 が既に開かれています．\rこの通信ポートを閉じますか？\r"
                            "%1: in use by process %2 (tst_end_to_end), locked in %3")
                 .arg(m_sim->device())
                 .arg(QCoreApplication::applicationPid())
                 .arg(lock));
    // This is the call's own port object; the other one stays open until the end of the test.
    QVERIFY(!call.portOpen);
    QCOMPARE(call.mainShown, 1);
    QVERIFY(!QFile::exists(logPath()));
    other.close();
}

QTEST_GUILESS_MAIN(TestEndToEnd)
#include "tst_end_to_end.moc"
