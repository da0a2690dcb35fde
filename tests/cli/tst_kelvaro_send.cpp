// SPDX-License-Identifier: GPL-3.0-or-later
// kelvaro-send as a script runs it: the program on a modemsim pseudo-terminal,
// with a settings store of its own. The simulator's call record and traffic
// log are the evidence of what reached the modem; the JSON record, the exit
// status, the send log and the store are what the script gets.

#include "call/SendLog.h"
#include "core/EscapedText.h"
#include "port/UucpLock.h"
#include "settings/SettingsLayout.h"
#include "settings/SettingsStore.h"
#include "support/ModemSimProcess.h"
#include "support/OtherUser.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <functional>
#include <grp.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace kelvaro;

namespace {

// Starts kelvaro-send as a child process against simulated modems and compares what the modem
// received with the record, exit status, log and store the program leaves. Each test row gets a
// temporary home; startModem puts a simulator in it, start launches the program with its XDG
// folders there, and finish collects the result, with run joining the two. Tests that must act
// while the program runs call start and finish themselves. The simulator has to be started before
// onModem or its device path is used. Its traffic log grows over all runs of one row, so checks
// that nothing was dialled depend on their place in the test.
const QString kDestination = QStringLiteral("0312345678");
// One value for each of the five waits. Tests that need time to act during a call give a list of
// their own with one long wait in it.
const QString kNoWaits = QStringLiteral("0,0,0,0,0");
// A call with every wait 0 takes about two seconds (the settle waits); far
// longer is a hang.
constexpr int kRunLimitMs = 60000;

// What one run of the program left behind, filled in by finish once the process has ended.
struct Run
{
    QProcess::ExitStatus exitStatus = QProcess::NormalExit;
    int exitCode = -1; // the signal number after a crash exit
    QByteArray out;
    // Holds what was still unread when finish collected it. A test that read standard error while
    // the program ran has the earlier part itself.
    QString err;
    // Empty when standard output is not a JSON object, as in a run without --json. Look-ups in it
    // then give undefined values, not errors.
    QJsonObject json;
    // Counted from the call of finish, not from the start of the program, so it can fall short of
    // the whole run time.
    qint64 ms = 0;
};

// The command lines as the program's own record has them, in the form modemLines gives for the
// simulator's side, so the two lists can be compared directly. A record without lines gives an
// empty list.
QStringList linesOf(const QJsonObject& record)
{
    QStringList lines;
    for (const QJsonValue& line : record.value(QStringLiteral("lines")).toArray())
        lines << line.toObject().value(QStringLiteral("line")).toString();
    return lines;
}

// The titles of the boxes listed in the record, in its order. An empty list also results when the
// record has no such member.
QStringList boxTitles(const QJsonObject& record)
{
    QStringList titles;
    for (const QJsonValue& box : record.value(QStringLiteral("boxes")).toArray())
        titles << box.toObject().value(QStringLiteral("title")).toString();
    return titles;
}

// A file that cannot be opened gives the same empty bytes as an empty one. Tests that must tell
// the two apart ask QFile::exists as well.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QList<QByteArray> logLines(const QString& path)
{
    // Splitting after the final newline leaves one empty element, and splitting an empty file
    // gives one too. Dropping it makes the size the number of lines: a log with one record has 3,
    // two of header and one of record.
    QList<QByteArray> lines = fileBytes(path).split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The record line after its date and time: number and message.
QByteArray recordTail(const QString& number, const QString& message)
{
    // The first 20 bytes are the date and time, which differ between the test's clock and the
    // program's, so just the rest is used. The newline at the end stays, and callers add one to
    // the line they compare.
    return SendLog::record(number, message, QDateTime::currentDateTime()).mid(20);
}

} // namespace

// Qt Test runs a slot once for each row of the _data slot with its name, with init before and
// cleanup after every row. A row therefore begins with a new home, no simulator, and a store that
// does not exist until the test or the program writes it.
class TestKelvaroSend : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void sends_data();
    void sends();
    void quietWithoutHistory();
    void exitStatus_data();
    void exitStatus();
    void permissionDenied();
    void storeNotWritable_data();
    void storeNotWritable();
    void busyPort();
    void recentListLockHeld_data();
    void recentListLockHeld();
    void dryRunMatchesTheCall_data();
    void dryRunMatchesTheCall();
    void dryRunWritesNothing();
    void fitted_data();
    void fitted();
    void dryRunListsTheFittedText();
    void interrupted_data();
    void interrupted();
    void interruptedWhileWaitingForThePort();
    void deviceGoneBeforeHangUp();
    void twoSendersOnOnePort();
    void saveSetsUpTheStore();
    void portDetailOnceOnStandardError();
    void outsideTextEscapedOnStandardError_data();
    void outsideTextEscapedOnStandardError();
    void twoSendersOnATwoModemPool();
    void restingDeviceTriedLastAndShown();
    void staleLockInTheRecord();
    void check_data();
    void check();

private:
    // Needs m_home, so it works between init and cleanup. It builds a path and creates nothing.
    QString home(const QString& name) const { return m_home->filePath(name); }
    // This lies in the folder that start passes as XDG_CONFIG_HOME, so a SettingsStore opened here
    // in the test reads and writes the file the program uses.
    QString storePath() const { return home(QStringLiteral("config/Pirouna.conf")); }
    QString logPath() const { return home(QStringLiteral("DialData.log")); }
    QString trafficPath() const { return home(QStringLiteral("traffic.log")); }
    bool startModem(const QStringList& extra = {});
    bool startSecondModem(const QStringList& extra = {});
    // The command lines the first (or second) simulator received, in order.
    QStringList modemLines(int modem = 1) const;
    // The options of a call on the simulator with every wait 0.
    QStringList onModem() const;
    // asChild runs in the child before the program: one that changes the
    // user gets the copy of programForOthers().
    std::unique_ptr<QProcess> start(const QStringList& arguments, const QByteArray& input = {},
                                    std::function<void()> asChild = {});
    // The program as another user can run it: a copy in the test's home,
    // for the build tree may lie where no other user may enter (a clone in
    // root's home or in a mktemp -d folder). "" with m_othersBlocked set
    // when other users cannot reach the test's home either.
    QString programForOthers();
    Run finish(QProcess& process);
    Run run(const QStringList& arguments, const QByteArray& input = {});

    // Owns every file of the row, the simulators' logs included; cleanup lets the simulators go
    // before it.
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<ModemSimProcess> m_sim;
    std::unique_ptr<ModemSimProcess> m_sim2; // the pool's second modem
    // Merged over the environment that start builds, and cleared by cleanup. It stays in force for
    // every later start of the same row.
    QProcessEnvironment m_extraEnvironment;  // for the next start
    // Path of the copy that another user can run, or empty. It takes effect when start also gets
    // an asChild function.
    QString m_othersProgram;
    // The reason to skip. It is read after programForOthers returned an empty path, so an old text
    // left from an earlier row does no harm.
    QString m_othersBlocked;
};

// A failure here keeps Qt Test from running the other slots, so an unbuilt program or simulator is
// reported once, with the path that was looked for.
void TestKelvaroSend::initTestCase()
{
    const QString program =
        QDir(qEnvironmentVariable("KELVARO_BIN_DIR")).filePath(QStringLiteral("kelvaro-send"));
    QVERIFY2(QFile::exists(program), qPrintable(program));
    QVERIFY2(QFile::exists(ModemSimProcess::program()), qPrintable(ModemSimProcess::program()));
}

void TestKelvaroSend::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    // The config folder has to exist before any run: storeNotWritable changes its mode before the
    // program has been started for the first time.
    QVERIFY(QDir(m_home->path()).mkpath(QStringLiteral("config")));
}

// The simulators are released before the folder, because their traffic logs lie in it. The extra
// environment and the path of the copied program are cleared so that the next row does not inherit
// them.
void TestKelvaroSend::cleanup()
{
    m_extraEnvironment.clear();
    m_sim.reset();
    m_sim2.reset();
    m_home.reset();
    m_othersProgram.clear();
}

QString TestKelvaroSend::programForOthers()
{
    // absolutePath of the home gives the folder above it, which the test cannot open to others.
    // The home's own mode is not looked at here: the callers widen it with chmod.
    const QString closed = test::folderClosedToOthers(QFileInfo(m_home->path()).absolutePath());
    if (!closed.isEmpty()) {
        m_othersBlocked = closed + QStringLiteral(" is closed to other users");
        return QString();
    }
    // The copy goes into the home's bin folder. When copying fails the result is empty and
    // m_othersBlocked holds the reason, so callers have a single case to test for.
    m_othersProgram = test::copyProgramForOthers(
        QDir(qEnvironmentVariable("KELVARO_BIN_DIR")).filePath(QStringLiteral("kelvaro-send")),
        home(QStringLiteral("bin")), &m_othersBlocked);
    return m_othersProgram;
}

// Dialling takes no time per digit, which keeps a call down to the program's own waits. A row's
// faults come after the common options. A second call in the same test would replace the
// simulator, and with it the device path.
bool TestKelvaroSend::startModem(const QStringList& extra)
{
    m_sim = std::make_unique<ModemSimProcess>();
    return m_sim->start(QStringList{QStringLiteral("--dial-ms-per-digit"), QStringLiteral("0"),
                                    QStringLiteral("--log"), trafficPath()} +
                        extra);
}

bool TestKelvaroSend::startSecondModem(const QStringList& extra)
{
    // A separate process with a traffic log of its own, so the lines of the two modems are not
    // mixed. modemLines(2) reads that log.
    m_sim2 = std::make_unique<ModemSimProcess>();
    return m_sim2->start(QStringList{QStringLiteral("--dial-ms-per-digit"), QStringLiteral("0"),
                                     QStringLiteral("--log"),
                                     home(QStringLiteral("traffic2.log"))} +
                         extra);
}

// Picks the entries marked as received out of the traffic log. The mark with its two spaces is
// four characters long, so an entry ending in " <- AT<CR>" gives AT. A mark at the very start of
// an entry is not taken.
QStringList TestKelvaroSend::modemLines(int modem) const
{
    QStringList lines;
    const QList<QByteArray> log =
        fileBytes(modem == 1 ? trafficPath() : home(QStringLiteral("traffic2.log"))).split('\n');
    // The whole log is read again at each call, so a test can poll this while a call is going on.
    // Lines of earlier runs in the same row are included.
    for (const QByteArray& entry : log) {
        const QString line = QString::fromUtf8(entry);
        const qsizetype mark = line.indexOf(QStringLiteral(" <- "));
        if (mark > 0)
            lines << line.mid(mark + 4).remove(QStringLiteral("<CR>"));
    }
    return lines;
}

QStringList TestKelvaroSend::onModem() const
{
    // Dereferences m_sim, so startModem must have run. Tests that need another wait or device list
    // the options themselves.
    return {QStringLiteral("--device"), m_sim->device(), QStringLiteral("--waits"), kNoWaits,
            QStringLiteral("--log"),    logPath(),       QStringLiteral("--json")};
}

// Launches the program with its config, data and state folders inside the test's home and returns
// while it may still be running. The caller keeps the process object alive until finish has been
// called on it.
std::unique_ptr<QProcess> TestKelvaroSend::start(const QStringList& arguments,
                                                 const QByteArray& input,
                                                 std::function<void()> asChild)
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_STATE_HOME"), home(QStringLiteral("state")));
    // Inserted after the XDG folders, so an entry of the same name would win over them.
    environment.insert(m_extraEnvironment);
    QString program =
        QDir(qEnvironmentVariable("KELVARO_BIN_DIR")).filePath(QStringLiteral("kelvaro-send"));
    if (asChild) {
        // The function runs in the child between fork and exec. It should keep to plain system
        // calls there, as the user changes in this file do.
        process->setChildProcessModifier(asChild);
        if (!m_othersProgram.isEmpty()) {
            program = m_othersProgram;
            // The copy sits outside the build tree, so the loader is pointed to the folder it was
            // copied to.
            environment.insert(QStringLiteral("LD_LIBRARY_PATH"),
                               QFileInfo(m_othersProgram).absolutePath());
        }
    }
    process->setProcessEnvironment(environment);
    process->start(program, arguments);
    process->waitForStarted(5000);
    process->write(input);
    // Closing the channel gives the program an end of input after the bytes written. A run with
    // the message "-" would otherwise go on waiting for more text.
    process->closeWriteChannel();
    return process;
}

// Waits for the end, kills a program that exceeds kRunLimitMs, and then reads everything that is
// left on its two output channels. A killed run shows as a crash exit with the number of the kill
// signal, which the callers' checks on exit code or status reject.
Run TestKelvaroSend::finish(QProcess& process)
{
    Run run;
    QElapsedTimer timer;
    timer.start();
    if (!process.waitForFinished(kRunLimitMs))
        process.kill();
    // After a kill this waits until the process is really gone, so that exit status and output are
    // final. After a normal end it returns at once.
    process.waitForFinished(5000);
    run.ms = timer.elapsed();
    run.exitStatus = process.exitStatus();
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = QString::fromUtf8(process.readAllStandardError());
    // Text that does not parse gives an empty object. The checks that follow then fail on their
    // values, and several of them print standard error with the failure.
    run.json = QJsonDocument::fromJson(run.out).object();
    return run;
}

Run TestKelvaroSend::run(const QStringList& arguments, const QByteArray& input)
{
    const std::unique_ptr<QProcess> process = start(arguments, input);
    return finish(*process);
}

// The words are separate arguments, and the text keyed has a full-width space between them. The
// hiragana row shows two changes at once: the voiced が becomes two characters, カ and ゛, and the
// small っ becomes a large ツ. The rows with "-" show that one line end, LF or CR LF, is not part of
// the message.
void TestKelvaroSend::sends_data()
{
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("keyed");

    // clang-format off
    QTest::newRow("letters and digit")   << QStringList{"Ai", "1"}   << QByteArray()         << "ＡＩ　１";
    QTest::newRow("half-width katakana") << QStringList{"ｱｲ1"}       << QByteArray()         << "アイ１";
    QTest::newRow("hiragana")            << QStringList{"がっこう"}  << QByteArray()         << "カ゛ツコウ";
    QTest::newRow("standard input")      << QStringList{"-"}         << QByteArray("ｱｲ1\n")  << "アイ１";
    QTest::newRow("input with CR LF")    << QStringList{"-"}         << QByteArray("Ai 1\r\n") << "ＡＩ　１";
    // clang-format on
}

// The widest check of a successful call: the simulator's view, the JSON record, the send log, the
// store and standard error all have to tell the same story.
void TestKelvaroSend::sends()
{
    QFETCH(QStringList, words);
    QFETCH(QByteArray, input);
    QFETCH(QString, keyed);
    QVERIFY(startModem());

    // A fresh store: the first-run preparation makes the first send work.
    const Run sent = run(onModem() + QStringList{"--to", kDestination} + words, input);
    QCOMPARE(sent.exitStatus, QProcess::NormalExit);
    QVERIFY2(sent.exitCode == 0, qPrintable(sent.err));

    // The simulator writes its call record on its own schedule, so the test waits for it instead
    // of reading straight after the program's end.
    QVERIFY(m_sim->waitForRecords(1));
    const QJsonObject call = m_sim->records().first();
    QCOMPARE(call.value(QStringLiteral("result")).toString(), QStringLiteral("complete"));
    QCOMPARE(call.value(QStringLiteral("message")).toString(), keyed);
    QCOMPARE(call.value(QStringLiteral("destination")).toString(), kDestination);
    QCOMPARE(call.value(QStringLiteral("centre")).toString(), QStringLiteral("030-77-161"));
    QCOMPARE(call.value(QStringLiteral("ended")).toString(), QStringLiteral("hang-up"));

    // The record: what was sent, every line with its time and reply.
    const QJsonObject& r = sent.json;
    QCOMPARE(r.value(QStringLiteral("outcome")).toString(), QStringLiteral("sent"));
    QCOMPARE(r.value(QStringLiteral("exitStatus")).toInt(-1), 0);
    QCOMPARE(r.value(QStringLiteral("message")).toString(), keyed);
    QCOMPARE(r.value(QStringLiteral("destination")).toString(), kDestination);
    QCOMPARE(r.value(QStringLiteral("centre")).toObject().value(QStringLiteral("entry")).toString(),
             QStringLiteral("北海道(030-77-161)"));
    // The program's own list must equal the one the modem got, in order and in number: a line that
    // was recorded but not sent fails here, and so does the reverse.
    QCOMPARE(linesOf(r), modemLines());
    double before = 0;
    for (const QJsonValue& value : r.value(QStringLiteral("lines")).toArray()) {
        const QJsonObject line = value.toObject();
        // An absent time becomes -1 and fails the comparison with 0 on the first line. Equal times
        // are allowed, as the waits are 0.
        const double at = line.value(QStringLiteral("at")).toDouble(-1);
        QVERIFY(at >= before);
        before = at;
        QVERIFY2(line.value(QStringLiteral("reply")).toString().contains(QStringLiteral("OK\r")),
                 qPrintable(line.value(QStringLiteral("line")).toString()));
    }
    const QDateTime start =
        QDateTime::fromString(r.value(QStringLiteral("start")).toString(), Qt::ISODateWithMs);
    QVERIFY(start.isValid());
    QVERIFY(qAbs(start.secsTo(QDateTime::currentDateTime())) < 60);
    // The time must carry its offset, as Z or in a form like +09:00, so that a reader in another
    // zone gets the same instant.
    QVERIFY(r.value(QStringLiteral("start"))
                .toString()
                .contains(QRegularExpression(QStringLiteral("(Z|[+-]\\d\\d:\\d\\d)$"))));
    QCOMPARE(r.value(QStringLiteral("box")).toObject().value(QStringLiteral("title")).toString(),
             QStringLiteral("送信完了"));
    QVERIFY(r.value(QStringLiteral("connectTime"))
                .toString()
                .contains(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d$"))));
    QCOMPARE(r.value(QStringLiteral("logFile")).toString(), logPath());
    QVERIFY(r.value(QStringLiteral("logWritten")).toBool());
    // The default is the opposite of what is expected, so a record without this member fails.
    QCOMPARE(r.value(QStringLiteral("hangUpConfirmed")).toBool(false), true);

    // The same send log as tonsend: header and one record.
    const QList<QByteArray> log = logLines(logPath());
    QCOMPARE(log.size(), 3);
    QCOMPARE(log[0] + '\n' + log[1] + '\n', SendLog::header());
    // The date and time are taken from the log line itself and put before the expected tail. The
    // comparison thus covers number, message and layout, but not the moment of the record.
    QCOMPARE(log[2] + '\n', recordTail(kDestination, keyed).prepend(log[2].left(20)));

    // The recent list has the number; the settings of this run stayed out
    // of the store, the first-run values are in it.
    SettingsStore store(storePath());
    QCOMPARE(store.ReadSetting(settingKeys::recentNumber(0), "Nothing"), kDestination);
    // The run was given 0 for this wait; 15 is the first-run value. Finding 15 shows that the
    // store was prepared and that the option did not leak into it.
    QCOMPARE(store.ReadSetting(settingKeys::waitTime(1), "Nothing"), QStringLiteral("15"));
    // The device was given for this run alone, so the store must still have no entry for COM1's
    // device.
    QCOMPARE(store.ReadSetting(settingKeys::portDevice(1), "Nothing"), QStringLiteral("Nothing"));
    QCOMPARE(store.ReadSetting(settingKeys::lineKindName, "Nothing"), lineKindNames().at(0));

    // Status texts with their time, and the box, on standard error.
    QVERIFY2(sent.err.contains(QRegularExpression(
                 QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} "
                                "モデムをテストしています\\(1回目\\)．．．$"),
                 QRegularExpression::MultilineOption)),
             qPrintable(sent.err));
    QVERIFY(sent.err.contains(QStringLiteral("\n送信完了: 送信を完了しました．  接続時間　")));
}

// Checks the two options together: --quiet leaves a single line, the final box, on standard error,
// and --no-history keeps the number out of the recent list. Neither touches the send log, which
// still has its header and one record.
void TestKelvaroSend::quietWithoutHistory()
{
    QVERIFY(startModem());
    const Run sent =
        run(onModem() + QStringList{"--quiet", "--no-history", "--to", kDestination, "ｱｲ1"});
    QCOMPARE(sent.exitCode, 0);
    const QStringList errLines = sent.err.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(errLines.size(), 1);
    QVERIFY(errLines.first().startsWith(QStringLiteral("送信完了: ")));
    QVERIFY(!sent.json.value(QStringLiteral("recentWritten")).toBool());
    SettingsStore store(storePath());
    QCOMPARE(store.ReadSetting(settingKeys::recentNumber(0), "Nothing"), QStringLiteral("Nothing"));
    QCOMPARE(logLines(logPath()).size(), 3);
}

// One row for each way a run can end early, with the status a calling script sees. 65 goes with a
// message or number that is refused, 64 with a bad option, 69 with a device that is not there, 75
// with a call that broke off, and 78 with a store whose values or file cannot be used. In the row
// before the next one, 11 voiced kana become 22 characters, each splitting in two.
void TestKelvaroSend::exitStatus_data()
{
    QTest::addColumn<QStringList>("arguments"); // after the options of a call on the modem
    QTest::addColumn<QStringList>("faults");
    QTest::addColumn<QString>("store"); // how the store is spoilt first
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("detail"); // in the record's error, step or error code
    QTest::addColumn<bool>("portOpened");
    QTest::addColumn<QByteArray>("input"); // standard input

    const QStringList none;
    const QStringList to{"--to", kDestination};
    // clang-format off
    QTest::newRow("too long after conversion") << to + QStringList{"ガギグゲゴザジズゼゾダ"} << none << "" << 65 << "refused" << "22 characters after conversion" << false << QByteArray();
    // Positions count from 1 in the text as given: A, ア, then ~ as character 3.
    QTest::newRow("a character without code")  << to + QStringList{"Aア~"}    << none << "" << 65 << "refused" << "character 3 of the message, \"~\" (U+007E)" << false << QByteArray();
    QTest::newRow("hiragana with --exact")     << to + QStringList{"--exact", "アあ"} << none << "" << 65 << "refused" << "character 2" << false << QByteArray();
    // The length 6 is given because the literal holds a NUL: without it the array would end after
    // TE and the row would test an ordinary message.
    QTest::newRow("NUL on standard input")     << to + QStringList{"-"}       << none << "" << 65 << "refused" << "character 3 of the message, U+0000, has no code" << false << QByteArray("TE\0ST\n", 6);
    QTest::newRow("empty message")             << to + QStringList{""}        << none << "" << 65 << "refused" << "empty" << false << QByteArray();
    QTest::newRow("empty number")              << QStringList{"--to", "", "x"} << none << "" << 65 << "refused" << "" << false << QByteArray();
    // A carriage return ends a command line on a modem, so a number with one in it would turn into
    // two commands.
    QTest::newRow("control character in number") << QStringList{"--to", "0312\rATZ", "x"} << none << "" << 65 << "refused" << "" << false << QByteArray();
    QTest::newRow("number with ;")             << QStringList{"--to", "0312;ATZ", "x"} << none << "" << 65 << "refused" << "" << false << QByteArray();
    QTest::newRow("full-width number")         << QStringList{"--to", "０３１２", "x"} << none << "" << 65 << "refused" << "" << false << QByteArray();
    QTest::newRow("a name for a number")       << QStringList{"--to", "ops", "x"} << none << "" << 65 << "refused" << "other than the digits" << false << QByteArray();
    QTest::newRow("spaces in the number")      << QStringList{"--to", "090 1234", "x"} << none << "" << 65 << "refused" << "other than the digits" << false << QByteArray();
    QTest::newRow("bad option value")          << to + QStringList{"--line-kind", "7", "x"} << none << "" << 64 << "usage" << "--line-kind 7" << false << QByteArray();
    // This device comes after the stored simulator and replaces it for the run, so the simulator
    // must see nothing.
    QTest::newRow("no such device")            << to + QStringList{"--device", "/dev/kelvaro-none", "x"} << none << "" << 69 << "port-failure" << "8002" << false << QByteArray();
    QTest::newRow("NO CARRIER at the dial")    << to + QStringList{"x"} << QStringList{"--fault", "no-carrier:ATDT030*"} << "" << 75 << "step-failed" << "dial-centre" << true << QByteArray();
    QTest::newRow("ERROR at the setup")        << to + QStringList{"x"} << QStringList{"--fault", "error:ATDT99#;"} << "" << 75 << "step-failed" << "setup" << true << QByteArray();
    // The simulator leaves after four lines, in the middle of the call. That is a port failure and
    // not a failed step, but the status is 75, since the port had been opened.
    QTest::newRow("device went away")          << to + QStringList{"x"} << QStringList{"--vanish-after", "4"} << "" << 75 << "port-failure" << "8106" << true << QByteArray();
    QTest::newRow("time-out")                  << to + QStringList{"x"} << QStringList{"--fault", "silent:ATDT0312345678;"} << "" << 75 << "step-failed" << "destination" << true << QByteArray();
    QTest::newRow("stored wait time refused")  << to + QStringList{"x"} << none << "empty wait 3" << 78 << "refused" << "" << false << QByteArray();
    QTest::newRow("stored port refused")       << to + QStringList{"x"} << none << "port 0" << 78 << "refused" << "" << false << QByteArray();
    // A device given on the command line does not make up for a stored port that is refused: the
    // answer is the same as in the row above.
    QTest::newRow("device, stored port refused") << to + QStringList{"--device", "/dev/null", "x"} << none << "port 0" << 78 << "refused" << "" << false << QByteArray();
    QTest::newRow("stored outside number")     << to + QStringList{"x"} << none << "outside with CR" << 78 << "refused" << "" << false << QByteArray();
    QTest::newRow("stored additional command") << to + QStringList{"x"} << none << "AT0 with CR" << 78 << "refused" << "" << false << QByteArray();
    QTest::newRow("store is a folder")         << to + QStringList{"x"} << none << "folder" << 78 << "store-unusable" << "not a regular file" << false << QByteArray();
    // The one row that ends with 0. The message is out by the time the log fails, and a failing
    // status could make a script send it again.
    QTest::newRow("sent, log not written")     << to + QStringList{"x"} << none << "log is a folder" << 0 << "sent" << "" << true << QByteArray();
    // clang-format on
}

// Spoils the store as the row asks, runs the program, and then checks three things: the status and
// the record agree, the modem saw lines just where the port was opened, and a failed run left no
// log and no recent number.
void TestKelvaroSend::exitStatus()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, faults);
    QFETCH(QString, store);
    QFETCH(int, status);
    QFETCH(QString, outcome);
    QFETCH(QString, detail);
    QFETCH(bool, portOpened);
    QFETCH(QByteArray, input);
    QVERIFY(startModem(faults));

    // The simulator's device is stored, so a row can give a device or
    // waits of its own, or leave the stored ones.
    SettingsStore(storePath()).WriteSetting(settingKeys::portDevice(1), m_sim->device());
    QStringList options = {"--log", logPath(), "--json"};
    // The waits on the command line would replace the stored ones, and the row with the empty wait
    // 3 would then have nothing left to refuse. Rows with a device of their own end before a call,
    // so they need no short waits.
    if (!arguments.contains(QStringLiteral("--device")) && store != u"empty wait 3")
        options << "--waits" << kNoWaits;
    if (store == u"empty wait 3") {
        SettingsStore(storePath()).WriteSetting(settingKeys::waitTime(3), QString());
    } else if (store == u"port 0") {
        SettingsStore(storePath()).WriteSetting(settingKeys::portNumber, "0");
    } else if (store == u"outside with CR") {
        SettingsStore(storePath()).WriteSetting(settingKeys::outsideNumber, "0\rATZ\r");
    } else if (store == u"AT0 with CR") {
        SettingsStore(storePath()).WriteSetting(settingKeys::additionalCommand(0), "S0=0\rATH1");
    } else if (store == u"folder") {
        // The device was written to the store a few lines above, so the path is a file by now and
        // has to go before a folder can take its name.
        QVERIFY(QFile::remove(storePath()));
        QVERIFY(QDir().mkpath(storePath()));
    } else if (store == u"log is a folder") {
        QVERIFY(QDir().mkpath(logPath()));
    }

    const Run done = run(options + arguments, input);
    QCOMPARE(done.exitStatus, QProcess::NormalExit);
    QVERIFY2(done.exitCode == status, qPrintable(done.err));
    const QJsonObject& r = done.json;
    QCOMPARE(r.value(QStringLiteral("exitStatus")).toInt(-1), status);
    QCOMPARE(r.value(QStringLiteral("outcome")).toString(), outcome);
    // The detail may stand in any of three members, so they are joined into one text. An absent
    // error code adds 0, and a row with an empty detail passes whatever is said.
    const QString said = r.value(QStringLiteral("error")).toString() + u' ' +
                         r.value(QStringLiteral("step")).toString() + u' ' +
                         QString::number(r.value(QStringLiteral("errorCode")).toInt());
    QVERIFY2(said.contains(detail), qPrintable(said));
    if (!r.value(QStringLiteral("error")).toString().isEmpty())
        QVERIFY(done.err.contains(QStringLiteral("kelvaro-send: ") +
                                  r.value(QStringLiteral("error")).toString()));

    // Refused before the port: nothing reached the modem, the record still
    // tells what was asked and which box said no.
    QCOMPARE(!modemLines().isEmpty(), portOpened);
    if (!portOpened)
        QVERIFY(r.value(QStringLiteral("lines")).toArray().isEmpty());
    // A failed open is left out because the run did get as far as trying the port. In the other
    // cases without an open port the call has no start time.
    if (outcome != u"port-failure" && !portOpened)
        QVERIFY(r.value(QStringLiteral("start")).isNull());
    if (outcome == u"refused") {
        QCOMPARE(
            r.value(QStringLiteral("box")).toObject().value(QStringLiteral("title")).toString(),
            QStringLiteral("エラー"));
        // Every refused row begins with --to and the number, so the element at index 1 is the
        // number. A new row that is refused has to keep that order.
        QVERIFY(!r.value(QStringLiteral("refusal")).toString().isEmpty());
        // As given, with a control character of it escaped.
        QCOMPARE(r.value(QStringLiteral("destination")).toString(), escapedText(arguments.at(1)));
    }
    if (status != 0) {
        // isFile rather than exists, for a path may also be a folder here. The check of the store
        // below has the same guard for the row that makes the store a folder.
        QVERIFY(!QFileInfo(logPath()).isFile());
        if (QFileInfo(storePath()).isFile())
            QCOMPARE(
                SettingsStore(storePath()).ReadSetting(settingKeys::recentNumber(0), "Nothing"),
                QStringLiteral("Nothing"));
    } else {
        // This branch is written for the single row with status 0, whose log cannot be written. A
        // further row with status 0 and a usable log would fail here.
        QVERIFY(!r.value(QStringLiteral("logWritten")).toBool());
        QVERIFY(done.err.contains(
            QStringLiteral("kelvaro-send: the message was sent, but the send log could not be "
                           "written: ") +
            logPath()));
    }
}

void TestKelvaroSend::permissionDenied()
{
    // Root may open anything: the program runs as nobody, and the device,
    // a pseudo-terminal of root's, stays closed to it.
    if (::getuid() != 0)
        QSKIP("needs root to run the program as another user");
    // Asked before the simulator is started, so a system where other users cannot reach the home
    // skips without any further set-up.
    if (programForOthers().isEmpty())
        QSKIP(qPrintable(m_othersBlocked));
    QVERIFY(startModem());
    // A whole store, so the program has nothing to write to it.
    QCOMPARE(run({"--save", "--waits", kNoWaits}).exitCode, 0);
    // A temporary folder is open to its owner alone. The other user needs to pass through both
    // folders to reach the program's copy and the store.
    for (const QString& path : {m_home->path(), home(QStringLiteral("config"))})
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0755) == 0);
    QVERIFY(::chmod(QFile::encodeName(storePath()).constData(), 0644) == 0);
    // Mode 0600 on root's pseudo-terminal is the condition under test: the program can see the
    // device but not open it.
    QVERIFY(::chmod(QFile::encodeName(m_sim->device()).constData(), 0600) == 0);

    const std::unique_ptr<QProcess> process =
        start({"--device", m_sim->device(), "--json", "--to", kDestination, "x"}, {}, [] {
            const gid_t nobody = 65534;
            // The order matters: once the user is changed, the process no longer has the right to
            // change its groups. A failure ends the child with 99, a status no check here expects,
            // so the program does not run on as root.
            if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)
                ::_exit(99);
        });
    const Run done = finish(*process);
    QVERIFY2(done.exitCode == 69, qPrintable(done.err));
    // The record tells a refused open apart by this code; the row for a device that does not exist
    // has 8002, with the same exit status 69.
    QCOMPARE(done.json.value(QStringLiteral("errorCode")).toInt(), 8101);
    QVERIFY(modemLines().isEmpty());
    // One line says who may open it.
    QVERIFY2(done.err.contains(QStringLiteral("\nkelvaro-send: %1: only its owner root may open it "
                                              "(mode 0600)\n")
                                   .arg(m_sim->device())),
             qPrintable(done.err));
}

// The same lack of write access has two results, depending on whether the program still needs to
// write before the call.
void TestKelvaroSend::storeNotWritable_data()
{
    QTest::addColumn<bool>("wholeStore");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("said");

    // clang-format off
    // A new store needs its first-run values: without them nothing is dialled.
    QTest::newRow("new store, folder not ours") << false << 78 << "store-unusable" << "the settings store cannot be written: ";
    // A whole store is only read: the call goes ahead, and only the recent list is lost.
    QTest::newRow("whole store, not ours")      << true  << 0  << "sent"           << "the message was sent, but the recent list could not be written: ";
    // clang-format on
}

void TestKelvaroSend::storeNotWritable()
{
    // Root may write anything: the program runs as nobody, in a settings
    // folder that stays root's. The device and the log's folder are open to it.
    if (::getuid() != 0)
        QSKIP("needs root to run the program as another user");
    if (programForOthers().isEmpty())
        QSKIP(qPrintable(m_othersBlocked));
    QFETCH(bool, wholeStore);
    QFETCH(int, exitCode);
    QFETCH(QString, outcome);
    QFETCH(QString, said);
    QVERIFY(startModem());
    if (wholeStore) {
        // This run is made as root, before the user changes, and leaves a complete store behind.
        // The mode set next lets the other user read that file but not change it.
        QCOMPARE(run({"--save", "--waits", kNoWaits}).exitCode, 0);
        QVERIFY(::chmod(QFile::encodeName(storePath()).constData(), 0644) == 0);
    }
    // A store that does not exist reads as empty, so in the first row the later comparison also
    // shows that no content was written.
    const QByteArray before = fileBytes(storePath());
    // The home is opened for writing because the send log is created in it. The config folder
    // stays writable to root alone, so the store is what the program fails to write.
    QVERIFY(::chmod(QFile::encodeName(m_home->path()).constData(), 0777) == 0);
    QVERIFY(::chmod(QFile::encodeName(home(QStringLiteral("config"))).constData(), 0755) == 0);
    QVERIFY(::chmod(QFile::encodeName(m_sim->device()).constData(), 0666) == 0);

    const std::unique_ptr<QProcess> process =
        start(onModem() + QStringList{"--to", kDestination, "x"}, {}, [] {
            const gid_t nobody = 65534;
            if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)
                ::_exit(99);
        });
    const Run done = finish(*process);
    QVERIFY2(done.exitCode == exitCode, qPrintable(done.err));
    QCOMPARE(done.json.value(QStringLiteral("outcome")).toString(), outcome);
    QVERIFY2(done.err.contains(QStringLiteral("kelvaro-send: ") + said + storePath()),
             qPrintable(done.err));
    QCOMPARE(fileBytes(storePath()), before);
    // With status 0 the call must be complete and in the send log, although the recent list was
    // lost. In the other row nothing was dialled and no log was made.
    if (exitCode == 0) {
        QVERIFY(m_sim->waitForRecords(1));
        QCOMPARE(m_sim->records().first().value(QStringLiteral("result")).toString(),
                 QStringLiteral("complete"));
        QCOMPARE(logLines(logPath()).size(), 3);
    } else {
        QVERIFY(modemLines().isEmpty());
        QVERIFY(!QFile::exists(logPath()));
    }
}

// The test itself holds the device open, so the message must name the test's own process number
// and program name. The port is held until the function ends, and both runs end with 75.
void TestKelvaroSend::busyPort()
{
    QVERIFY(startModem());
    QSerialPort other;
    other.setPortName(m_sim->device());
    QVERIFY(other.open(QIODevice::ReadWrite));
    // The port asked for and who holds it; no question that nobody can
    // answer.
    const QString busy = QStringLiteral("kelvaro-send: COM1 is busy: %1: in use by process %2 (%3)")
                             .arg(m_sim->device())
                             .arg(QCoreApplication::applicationPid())
                             .arg(QFileInfo(QCoreApplication::applicationFilePath()).fileName());

    // Without --wait-port: given up at once; with it, tried again for as
    // long as asked and given up then.
    const Run atOnce = run(onModem() + QStringList{"--to", kDestination, "x"});
    QCOMPARE(atOnce.exitCode, 75);
    QCOMPARE(atOnce.json.value(QStringLiteral("outcome")).toString(), QStringLiteral("port-busy"));
    QVERIFY2(atOnce.err.contains(busy), qPrintable(atOnce.err));
    // The question whether to close the port belongs to a program with a user in front of it.
    // Neither its text nor a port named COM0 may appear.
    QVERIFY(!atOnce.err.contains(QStringLiteral("閉じますか")));
    QVERIFY(!atOnce.err.contains(QStringLiteral("COM0")));
    QCOMPARE(boxTitles(atOnce.json), QStringList());
    QVERIFY(!atOnce.err.contains(QStringLiteral("trying again")));
    // The record lists the devices tried. With one device given there is one entry, and its
    // outcome is busy.
    const QJsonArray devices = atOnce.json.value(QStringLiteral("devices")).toArray();
    QCOMPARE(devices.size(), 1);
    QCOMPARE(devices[0].toObject().value(QStringLiteral("outcome")).toString(),
             QStringLiteral("busy"));

    const Run waited =
        run(onModem() + QStringList{"--wait-port", "1.5", "--to", kDestination, "x"});
    QCOMPARE(waited.exitCode, 75);
    // The time is counted from just after the program's start, so 1500 ms here means that it
    // really did go on trying for the 1.5 s asked for.
    QVERIFY2(waited.ms >= 1500, qPrintable(QString::number(waited.ms)));
    QVERIFY(waited.err.contains(QStringLiteral("trying again every 0.5 s for up to 1.5 s")));
    // Who holds it is said once, however often it is tried.
    QCOMPARE(waited.err.count(QStringLiteral(" is busy: ")), 1);
    // The traffic log covers both runs, so one check at the end is enough for them.
    QVERIFY(modemLines().isEmpty());
    QVERIFY(!QFile::exists(logPath()));
}

// A stopped process keeps its lock but cannot react to anything. The second row makes sure that
// the program's wait does not depend on the holder's help.
void TestKelvaroSend::recentListLockHeld_data()
{
    QTest::addColumn<bool>("stopped");

    // clang-format off
    QTest::newRow("holder running") << false;
    QTest::newRow("holder stopped") << true;
    // clang-format on
}

void TestKelvaroSend::recentListLockHeld()
{
    // Another program holds the recent list's lock and does not let go: the
    // message is sent, the list is written without the lock after the
    // wait, and the program says so.
    QFETCH(bool, stopped);
    QVERIFY(startModem());
    QProcess holder;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The helper gets the same config folder as the program, so both mean the same store and the
    // same lock file.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home(QStringLiteral("config")));
    holder.setProcessEnvironment(environment);
    holder.start(QCoreApplication::applicationDirPath() + QStringLiteral("/store_peer"),
                 {QStringLiteral("hold")});
    QVERIFY(holder.waitForStarted());
    QByteArray said;
    // The output is added up because it may arrive in pieces. The loop also ends when the helper
    // dies, and the state check after it then fails at once, without the full ten seconds.
    QTRY_VERIFY_WITH_TIMEOUT((said += holder.readAllStandardOutput()).contains("held") ||
                                 holder.state() != QProcess::Running,
                             10000);
    QCOMPARE(holder.state(), QProcess::Running);
    // Stopped after it has reported the lock as held; stopped earlier it might not have taken it
    // yet.
    if (stopped)
        QVERIFY(::kill(pid_t(holder.processId()), SIGSTOP) == 0);

    const Run sent = run(onModem() + QStringList{"--to", kDestination, "x"});
    // The helper is woken before its input is closed, for a stopped process could not see the end
    // of input and exit. Both steps come before the checks of the run, so a failure in those
    // leaves no stopped process behind.
    if (stopped)
        ::kill(pid_t(holder.processId()), SIGCONT);
    holder.closeWriteChannel();
    QVERIFY(holder.waitForFinished(10000));
    QVERIFY2(sent.exitCode == 0, qPrintable(sent.err));
    QVERIFY(sent.json.value(QStringLiteral("recentWritten")).toBool());
    // Two separate facts: the list was written, and it was written without the lock. The message
    // on standard error gives the 2000 ms the program waited first.
    QVERIFY(sent.json.value(QStringLiteral("recentUnlocked")).toBool());
    QVERIFY2(sent.err.contains(QStringLiteral("kelvaro-send: the recent list was written without "
                                              "its lock: another program held ") +
                               storePath() + QStringLiteral(".recent.lock for 2000 ms")),
             qPrintable(sent.err));
    SettingsStore store(storePath());
    QCOMPARE(store.ReadSetting(settingKeys::recentNumber(0), "Nothing"), kDestination);
}

// The rows vary what shapes the command lines: the kind of line, the outside number, the added #
// and the two additional commands. The expected lines are not listed; the modem's own log is the
// measure.
void TestKelvaroSend::dryRunMatchesTheCall_data()
{
    QTest::addColumn<QString>("lineKind");
    QTest::addColumn<QString>("outside");
    QTest::addColumn<QString>("sharp");
    QTest::addColumn<QString>("at0");
    QTest::addColumn<QString>("at1");

    // clang-format off
    QTest::newRow("tone")                    << "0" << ""    << "False" << ""     << "";
    QTest::newRow("tone, outside number")    << "0" << "0"   << "False" << ""     << "";
    QTest::newRow("tone, #")                 << "0" << ""    << "True"  << ""     << "";
    QTest::newRow("tone, outside, #, both")  << "0" << "9,*" << "True"  << "S0=0" << "E1Q0";
    QTest::newRow("pulse, # not for pulse")  << "1" << ""    << "True"  << ""     << "";
    QTest::newRow("data/fax card")           << "2" << ""    << "False" << "&F"   << "";
    QTest::newRow("data/fax adapter")        << "3" << ""    << "False" << ""     << "";
    QTest::newRow("digital card, voice")     << "4" << "0"   << "False" << ""     << "M0";
    QTest::newRow("digital card, no voice")  << "5" << ""    << "False" << ""     << "";
    // clang-format on
}

void TestKelvaroSend::dryRunMatchesTheCall()
{
    QFETCH(QString, lineKind);
    QFETCH(QString, outside);
    QFETCH(QString, sharp);
    QFETCH(QString, at0);
    QFETCH(QString, at1);
    QVERIFY(startModem());
    {
        // The store object lives in a block of its own, so it is gone before the program opens the
        // same file. The line kind is given as an option instead.
        SettingsStore store(storePath());
        store.WriteSetting(settingKeys::outsideNumber, outside);
        store.WriteSetting(settingKeys::sharpPlus, sharp);
        store.WriteSetting(settingKeys::additionalCommand(0), at0);
        store.WriteSetting(settingKeys::additionalCommand(1), at1);
    }
    // Both runs share these arguments and differ in --dry-run alone, so a difference in their
    // lines can come from nothing else.
    const QStringList call =
        onModem() + QStringList{"--line-kind", lineKind, "--to", kDestination, "Ai", "1"};

    const Run dry = run(call + QStringList{"--dry-run"});
    QCOMPARE(dry.exitCode, 0);
    QVERIFY(dry.json.value(QStringLiteral("dryRun")).toBool());
    // This holds just here, between the runs: the traffic log is not cleared, and the real call
    // adds its lines to it.
    QVERIFY(modemLines().isEmpty());

    const Run real = run(call);
    QCOMPARE(real.exitCode, 0);
    QVERIFY(m_sim->waitForRecords(1));
    QCOMPARE(m_sim->records().first().value(QStringLiteral("message")).toString(),
             QStringLiteral("ＡＩ　１"));
    // Both records are compared with what the modem got. Comparing them with each other would miss
    // an error that the two have in common.
    QCOMPARE(linesOf(dry.json), modemLines());
    QCOMPARE(linesOf(real.json), modemLines());
}

// No simulator is started, for a dry run opens no port. Without --waits the first-run values
// apply, and without --json standard output is the listing.
void TestKelvaroSend::dryRunWritesNothing()
{
    // A fresh store stays absent, no log is made, and the listing shows
    // each line at the time the waits put it: the settle waits, then the
    // first-run waits 15, 5, 4 (four times), 3 (per code), 3.
    const Run dry = run({"--dry-run", "--log", logPath(), "--to", kDestination, "Ai 1"});
    QCOMPARE(dry.exitCode, 0);
    QVERIFY(!QFile::exists(storePath()));
    QVERIFY(!QFile::exists(logPath()));
    QVERIFY(dry.err.startsWith(QStringLiteral("dry run: 送信完了: ")));

    // The times add up from the waits: 2 s to settle, 2 + 15 = 17 for the destination, 17 + 5 = 22
    // for the first #, then 4 s for each of four steps up to 38, 3 s for each code up to 50, and 3
    // s more to the hang-up at 53.
    const QStringList listing = QString::fromUtf8(dry.out).split(u'\n', Qt::SkipEmptyParts);
    // clang-format off
    const QStringList expected = {
        "message ＡＩ　１ (CHR): 162900# / 3 / 2 / 1# / End-Message OK",
        "    0.000 s  AT",
        "    2.000 s  ATDT030-77-161;",
        "   17.000 s  ATDT0312345678;",
        "   22.000 s  ATDT#;",
        "   26.000 s  ATDT#;",
        "   30.000 s  ATDT99#;",
        "   34.000 s  ATDT1;",
        "   38.000 s  ATDT162900#;",
        "   41.000 s  ATDT3;",
        "   44.000 s  ATDT2;",
        "   47.000 s  ATDT1#;",
        "   50.000 s  ATDT1;",
        "   53.000 s  (hang-up: the port is closed)",
    };
    // clang-format on
    QCOMPARE(listing, expected);
}

// The subject in the first row has 36 characters. The 19 kept are "[FIRING:1] DiskFull" with its
// brackets replaced, and the 17 cut are the space after it and the 16 characters of "(web01
// critical)". Replacing keeps the count, while dropping and cutting lower it.
void TestKelvaroSend::fitted_data()
{
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("keyed"); // empty: nothing reached the modem
    // The record's "fitted" member as JSON; "null" when the text was a page.
    QTest::addColumn<QByteArray>("fitted");
    QTest::addColumn<QString>("said"); // the lines on standard error, in order

    // clang-format off
    QTest::newRow("an alert's subject") << QStringList{"[FIRING:1] DiskFull (web01 critical)"} << QByteArray() << 0 << "（ＦＩＲＩＮＧ：１）　ＤＩＳＫＦＵＬＬ" << QByteArray(R"({"after":19,"before":36,"cut":17,"dropped":[],"replaced":["[","]"]})") << R"(kelvaro-send: fitted: 36 -> 19 characters, replaced "[", "]", cut 17 at the end)";
    // The newline at the end does not count: T, E, NUL, S and T make 5, and without the NUL 4
    // remain. The same input is refused with 65 when --fit is not given.
    QTest::newRow("a NUL on standard input") << QStringList{"-"} << QByteArray("TE\0ST\n", 6) << 0 << "ＴＥＳＴ" << QByteArray(R"({"after":4,"before":5,"cut":0,"dropped":["U+0000"],"replaced":[]})") << "kelvaro-send: fitted: 5 -> 4 characters, dropped U+0000";
    // A message that needs no fitting has null in the record and no line on standard error,
    // although its letters are still changed to full width.
    QTest::newRow("a page already") << QStringList{"Ai", "1"} << QByteArray() << 0 << "ＡＩ　１" << QByteArray("null") << "";
    // None of the four characters can be kept, so nothing is left to send. The run first says what
    // it dropped and then refuses with 65.
    QTest::newRow("nothing left") << QStringList{"障害発生"} << QByteArray() << 65 << "" << QByteArray(R"({"after":0,"before":4,"cut":0,"dropped":["障","害","発","生"],"replaced":[]})") << "kelvaro-send: fitted: 4 -> 0 characters, dropped \"障\", \"害\", \"発\", \"生\"\nkelvaro-send: the message is empty once fitted to the pager";
    // clang-format on
}

void TestKelvaroSend::fitted()
{
    QFETCH(QStringList, words);
    QFETCH(QByteArray, input);
    QFETCH(int, status);
    QFETCH(QString, keyed);
    QFETCH(QByteArray, fitted);
    QFETCH(QString, said);
    QVERIFY(startModem());

    const Run done =
        run(onModem() + QStringList{"--quiet", "--fit", "--to", kDestination} + words, input);
    QVERIFY2(done.exitCode == status, qPrintable(done.err));
    const QJsonObject& r = done.json;
    // A JSON document must be an array or an object, so the expected value is wrapped in brackets:
    // a bare null would not parse. The comparison also tells null from an absent member, which
    // would be undefined.
    QCOMPARE(QJsonDocument::fromJson("[" + fitted + "]").array().first(),
             r.value(QStringLiteral("fitted")));
    QCOMPARE(r.value(QStringLiteral("message")).toString(), keyed);

    // kelvaro-send's own lines, without the box of the end.
    QStringList own;
    // --quiet still leaves the final box on standard error. Keeping the lines with the program's
    // prefix separates its own messages from that box.
    for (const QString& line : done.err.split(u'\n', Qt::SkipEmptyParts))
        if (line.startsWith(QStringLiteral("kelvaro-send: ")))
            own << line;
    QCOMPARE(own.join(u'\n'), said);

    // The case where nothing was left: the refusal must name the message, and the modem must not
    // have been touched. The checks below need a call, so the test ends here.
    if (keyed.isEmpty()) {
        QCOMPARE(r.value(QStringLiteral("refusal")).toString(), QStringLiteral("message"));
        QVERIFY(modemLines().isEmpty());
        return;
    }
    // The page is what the message centre got and what the send log keeps.
    QVERIFY(m_sim->waitForRecords(1));
    QCOMPARE(m_sim->records().first().value(QStringLiteral("message")).toString(), keyed);
    QCOMPARE(m_sim->records().first().value(QStringLiteral("result")).toString(),
             QStringLiteral("complete"));
    const QList<QByteArray> log = logLines(logPath());
    QCOMPARE(log.size(), 3);
    QCOMPARE(log[2] + '\n', recordTail(kDestination, keyed).prepend(log[2].left(20)));
}

void TestKelvaroSend::dryRunListsTheFittedText()
{
    // Four characters are replaced one for one, so the count stays 18 on both sides: nothing was
    // dropped or cut. The program needs neither a modem nor a device for this.
    const Run dry = run({"--dry-run", "--fit", "--to", kDestination, "db|{primary} ~ 10%"});
    QVERIFY2(dry.exitCode == 0, qPrintable(dry.err));
    const QStringList listing = QString::fromUtf8(dry.out).split(u'\n', Qt::SkipEmptyParts);
    QVERIFY(!listing.isEmpty());
    QVERIFY2(listing.first().startsWith(
                 QStringLiteral("message ＤＢ／（ＰＲＩＭＡＲＹ）　－　１０％ (CHR): ")),
             qPrintable(listing.first()));
    QVERIFY2(dry.err.contains(QStringLiteral(
                 "kelvaro-send: fitted: 18 -> 18 characters, replaced \"|\", \"{\", \"}\", \"~\"")),
             qPrintable(dry.err));
}

// The three signals by which a terminal, a service manager or a closed session usually ends a
// program. Each must lead to the same orderly end.
void TestKelvaroSend::interrupted_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<QString>("signalName");
    QTest::newRow("SIGINT") << SIGINT << "SIGINT";
    QTest::newRow("SIGTERM") << SIGTERM << "SIGTERM";
    QTest::newRow("SIGHUP") << SIGHUP << "SIGHUP";
}

// Sends the signal in the middle of a call and checks that the program hangs up, writes its
// record, and still dies by that signal, so that a calling shell sees the interruption.
void TestKelvaroSend::interrupted()
{
    QFETCH(int, signalNumber);
    QFETCH(QString, signalName);
    QVERIFY(startModem());
    // Wait 2 is long: the signal comes while the call waits in it.
    const std::unique_ptr<QProcess> process =
        start({"--device", m_sim->device(), "--waits", "0,30,0,0,0", "--log", logPath(), "--json",
               "--to", kDestination, "x"});
    // The destination's line in the traffic log means that wait 2 is next. The 200 ms after it
    // give the reply time to arrive, so that the signal falls into the wait itself.
    QVERIFY(QTest::qWaitFor(
        [this] { return modemLines().contains(QStringLiteral("ATDT0312345678;")); }, 10000));
    QTest::qWait(200);
    QElapsedTimer sinceSignal;
    sinceSignal.start();
    QVERIFY(::kill(static_cast<pid_t>(process->processId()), signalNumber) == 0);
    const Run done = finish(*process);
    // Wait 2 alone would last 30 s. Ending within 5 s shows that the signal cut it short.
    QVERIFY(sinceSignal.elapsed() < 5000);

    // Death by that signal, after hanging up; nothing logged.
    QCOMPARE(done.exitStatus, QProcess::CrashExit);
    QCOMPARE(done.exitCode, signalNumber);
    QVERIFY(m_sim->waitForRecords(1));
    const QJsonObject call = m_sim->records().first();
    QCOMPARE(call.value(QStringLiteral("ended")).toString(), QStringLiteral("hang-up"));
    // The simulator saw a proper hang-up, but the message was not completed. That is why neither
    // the log nor the recent list may have an entry.
    QCOMPARE(call.value(QStringLiteral("result")).toString(), QStringLiteral("incomplete"));
    QVERIFY(!QFile::exists(logPath()));
    QCOMPARE(SettingsStore(storePath()).ReadSetting(settingKeys::recentNumber(0), "Nothing"),
             QStringLiteral("Nothing"));
    QVERIFY2(done.err.contains(QStringLiteral("中断: 接続先から切断しました．")),
             qPrintable(done.err));
    QCOMPARE(done.json.value(QStringLiteral("outcome")).toString(), QStringLiteral("interrupted"));
    QCOMPARE(done.json.value(QStringLiteral("signal")).toString(), signalName);
}

// Here the signal comes before any call, while the program waits for a port that the test holds
// open. Nothing may reach the modem.
void TestKelvaroSend::interruptedWhileWaitingForThePort()
{
    QVERIFY(startModem());
    QSerialPort other;
    other.setPortName(m_sim->device());
    QVERIFY(other.open(QIODevice::ReadWrite));

    const std::unique_ptr<QProcess> process =
        start(onModem() + QStringList{"--wait-port", "60", "--to", kDestination, "x"});
    QByteArray said;
    // Returns as soon as the program announces its retries, and also if it has ended. The check of
    // the state after it tells the two cases apart, so the signal is not sent to a process that is
    // gone.
    QVERIFY(QTest::qWaitFor(
        [&process, &said] {
            said += process->readAllStandardError();
            return said.contains("trying again") || process->state() != QProcess::Running;
        },
        10000));
    QVERIFY(process->state() == QProcess::Running);
    QElapsedTimer sinceSignal;
    sinceSignal.start();
    QVERIFY(::kill(static_cast<pid_t>(process->processId()), SIGTERM) == 0);
    const Run done = finish(*process);
    // Ended at once, not after the minute it was allowed to wait.
    QVERIFY2(sinceSignal.elapsed() < 5000, qPrintable(QString::number(sinceSignal.elapsed())));
    QCOMPARE(done.exitStatus, QProcess::CrashExit);
    QCOMPARE(done.exitCode, SIGTERM);
    QCOMPARE(done.json.value(QStringLiteral("outcome")).toString(), QStringLiteral("interrupted"));
    QVERIFY(modemLines().isEmpty());
    QVERIFY(!QFile::exists(logPath()));
}

void TestKelvaroSend::deviceGoneBeforeHangUp()
{
    // The simulator goes away in the wait before the hang-up, after the end
    // code was answered: the message is sent, and a mail system must not
    // page again.
    QVERIFY(startModem());
    // The last wait of 30 s is the gap between the answered end code and the hang-up. It gives the
    // test time to take the device away.
    const std::unique_ptr<QProcess> process =
        start({"--device", m_sim->device(), "--waits", "0,0,0,0,30", "--log", logPath(), "--json",
               "--to", kDestination, "ｱｲ1"});
    QByteArray said;
    // The text looked for is the status message about cutting the line, which appears once the end
    // code is done. Killing the simulator earlier would break off a message that was not yet sent.
    QVERIFY(QTest::qWaitFor(
        [&process, &said] {
            said += process->readAllStandardError();
            return said.contains("回線を切断しています") || process->state() != QProcess::Running;
        },
        20000));
    QVERIFY2(process->state() == QProcess::Running, said.constData());
    // The simulator is killed, not asked to end, and its side of the pseudo-terminal closes with
    // it.
    m_sim->process().kill();
    QVERIFY(m_sim->process().waitForFinished(5000));
    QElapsedTimer sinceGone;
    sinceGone.start();
    const Run done = finish(*process);
    // Ended when the device went, not when the 30 s wait would have.
    QVERIFY2(sinceGone.elapsed() < 10000, qPrintable(QString::number(sinceGone.elapsed())));

    // Part of standard error was read during the wait, so a failure prints both parts.
    QVERIFY2(done.exitCode == 0, qPrintable(QString::fromUtf8(said) + done.err));
    const QJsonObject& r = done.json;
    QCOMPARE(r.value(QStringLiteral("outcome")).toString(), QStringLiteral("sent"));
    // The default true is the opposite of the expected value, so a record that leaves this member
    // out does not pass.
    QCOMPARE(r.value(QStringLiteral("hangUpConfirmed")).toBool(true), false);
    QCOMPARE(r.value(QStringLiteral("box")).toObject().value(QStringLiteral("title")).toString(),
             QStringLiteral("送信完了"));
    QVERIFY(r.value(QStringLiteral("logWritten")).toBool());
    QVERIFY(done.err.contains(
        QStringLiteral("kelvaro-send: the message was sent, but the device went away before the "
                       "hang-up: ") +
        m_sim->device()));
    // The message counts as sent: it is in the send log and its number in the recent list, just as
    // after a normal hang-up.
    QCOMPARE(logLines(logPath()).size(), 3);
    QCOMPARE(SettingsStore(storePath()).ReadSetting(settingKeys::recentNumber(0), "Nothing"),
             kDestination);
}

void TestKelvaroSend::twoSendersOnOnePort()
{
    // The first holds the port for about three seconds (wait 5); the
    // second finds it busy, waits for it, and sends after it.
    QVERIFY(startModem());
    const std::unique_ptr<QProcess> first =
        start({"--device", m_sim->device(), "--waits", "0,0,0,0,3", "--log", logPath(), "--json",
               "--to", kDestination, "ｱｲ1"});
    // A line in the traffic log shows that the first program has the port open. Started before
    // that, the second could win the port, and the order checked below would be wrong.
    QVERIFY(QTest::qWaitFor([this] { return !modemLines().isEmpty(); }, 10000));
    // Allowed to wait 30 s, ten times as long as the first program's last wait, so a slow machine
    // does not make it give up.
    const std::unique_ptr<QProcess> second =
        start(onModem() +
              QStringList{"--wait-port", "30", "--to", QStringLiteral("09087654321"), "Ai 1"});

    const Run one = finish(*first);
    const Run two = finish(*second);
    QVERIFY2(one.exitCode == 0, qPrintable(one.err));
    QVERIFY2(two.exitCode == 0, qPrintable(two.err));
    QVERIFY(two.err.contains(QStringLiteral("COM1 is busy: ")));
    QVERIFY(two.err.contains(QStringLiteral("trying again")));

    QVERIFY(m_sim->waitForRecords(2));
    // The simulator lists the calls in the order they were made. Both must be complete, so the
    // second sender did not disturb the first.
    const QList<QJsonObject> calls = m_sim->records();
    QCOMPARE(calls[0].value(QStringLiteral("message")).toString(), QStringLiteral("アイ１"));
    QCOMPARE(calls[1].value(QStringLiteral("message")).toString(), QStringLiteral("ＡＩ　１"));
    for (const QJsonObject& call : calls)
        QCOMPARE(call.value(QStringLiteral("result")).toString(), QStringLiteral("complete"));

    const QList<QByteArray> log = logLines(logPath());
    // Two lines of header and two records: the second program adds to the log and does not write
    // the header again.
    QCOMPARE(log.size(), 4);
    QCOMPARE(log[2].mid(20) + '\n', recordTail(kDestination, QStringLiteral("アイ１")));
    QCOMPARE(log[3].mid(20) + '\n',
             recordTail(QStringLiteral("09087654321"), QStringLiteral("ＡＩ　１")));
}

// Each value is given in the form a person would type and read back in the form the store keeps:
// the centre's number becomes position 3, and COM2 becomes 2. The wait 06 keeps its leading zero.
void TestKelvaroSend::saveSetsUpTheStore()
{
    // How a gateway without a display is set up: --save alone, then a run
    // that uses what was stored.
    const Run saved = run({"--save", "--centre", "030-70-161", "--port", "COM2", "--device",
                           "/dev/ttyUSB7", "--line-kind", "2", "--waits", "20,10,06,5,5"});
    QVERIFY2(saved.exitCode == 0, qPrintable(saved.err));
    {
        SettingsStore store(storePath());
        QCOMPARE(store.ReadSetting(settingKeys::centrePosition, "Nothing"), QStringLiteral("3"));
        QCOMPARE(store.ReadSetting(settingKeys::portNumber, "Nothing"), QStringLiteral("2"));
        QCOMPARE(store.ReadSetting(settingKeys::portDevice(2), "Nothing"),
                 QStringLiteral("/dev/ttyUSB7"));
        QCOMPARE(store.ReadSetting(settingKeys::lineKind, "Nothing"), QStringLiteral("2"));
        QCOMPARE(store.ReadSetting(settingKeys::lineKindName, "Nothing"), lineKindNames().at(2));
        QCOMPARE(store.ReadSetting(settingKeys::waitTime(3), "Nothing"), QStringLiteral("06"));
        // The first-run preparation ran as well.
        QCOMPARE(store.ReadSetting(settingKeys::sharpPlus, "Nothing"), QStringLiteral("False"));
    }

    // No device is named, so the run works from the stored values. /dev/ttyUSB7 need not exist,
    // because a dry run does not open it.
    const Run dry = run({"--dry-run", "--json", "--to", kDestination, "x"});
    QCOMPARE(dry.exitCode, 0);
    QCOMPARE(dry.json.value(QStringLiteral("centre"))
                 .toObject()
                 .value(QStringLiteral("number"))
                 .toString(),
             QStringLiteral("030-70-161"));
    const QJsonArray lines = dry.json.value(QStringLiteral("lines")).toArray();
    // Checked first, as the elements at index 1 and 2 are read next.
    QVERIFY(lines.size() > 2);
    QCOMPARE(lines[1].toObject().value(QStringLiteral("line")).toString(),
             QStringLiteral("ATDV030-70-161;"));
    // The destination follows the 2 s settle wait and the stored wait 1 of 20 s, so its line
    // stands at 22 s. With the first-run value of 15 it would be at 17.
    QCOMPARE(lines[2].toObject().value(QStringLiteral("at")).toDouble(), 2.0 + 20.0);
}

void TestKelvaroSend::portDetailOnceOnStandardError()
{
    // The box names the device and the reason; the call's logging category
    // says the same and stays off standard error, unless QT_LOGGING_RULES
    // turns it on.
    const QStringList call{"--device", "/dev/kelvaro-none", "--waits", kNoWaits,
                           "--log",    logPath(),           "--to",    "0312",
                           "x"};
    const QString detail = QStringLiteral("/dev/kelvaro-none: No such file or directory");
    // Run before the logging rule is added, since m_extraEnvironment applies to every start after
    // it. The count of 1 shows that the detail is said once, by the box and not by the log
    // category as well.
    const Run quiet = run(call);
    QCOMPARE(quiet.exitCode, 69);
    QCOMPARE(quiet.err.count(detail), 1);
    QVERIFY2(!quiet.err.contains(QStringLiteral("kelvaro.call")), qPrintable(quiet.err));

    // The rule turns on the warnings of one category. The second run must then show the same
    // detail a second way, with the category's name before it.
    m_extraEnvironment.insert(QStringLiteral("QT_LOGGING_RULES"),
                              QStringLiteral("kelvaro.call.warning=true"));
    const Run told = run(call);
    QCOMPARE(told.exitCode, 69);
    QVERIFY2(told.err.contains(QStringLiteral("kelvaro.call: ") + detail), qPrintable(told.err));
}

void TestKelvaroSend::outsideTextEscapedOnStandardError_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("said"); // lines of standard error, escaped

    // A sequence that sets a terminal's title, followed by one that clears its screen. Printed as
    // it is, it would act on the terminal of whoever reads the message.
    const QString tty = QStringLiteral("\x1b]0;OWNED\a\x1b[2J");
    // clang-format off
    QTest::newRow("a character of the message") << QStringList{"--dry-run", "--to", kDestination, "TE" + tty} << 65
        << QStringList{"dry run: エラー: 「　\\x1B　」はショートメッセージとして適切な文字ではありません．  ・",
                       "kelvaro-send: character 3 of the message, U+001B, has no code in the message table"};
    // Here the whole text comes back in the message, so both escapes and the bell have to appear
    // in their written form.
    QTest::newRow("an option's value") << QStringList{"--dry-run", "--line-kind", tty, "--to", kDestination, "x"} << 64
        << QStringList{"kelvaro-send: ", "\\x1B]0;OWNED\\x07\\x1B[2J"};
    // clang-format on
}

void TestKelvaroSend::outsideTextEscapedOnStandardError()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QStringList, said);

    const Run done = run(arguments);
    QCOMPARE(done.exitCode, status);
    // The expected parts are searched for one by one; they need not follow each other directly.
    for (const QString& line : said)
        QVERIFY2(done.err.contains(line), qPrintable(escapedText(done.err)));
    // Goes through the whole output: apart from line ends, no control character may be left,
    // neither below 0x20 nor from 0x7F to 0x9F. The failure text is escaped too, so a failing test
    // does not print the raw characters itself.
    for (const QChar c : done.err)
        QVERIFY2(c == u'\n' || (c.unicode() >= 0x20 && (c.unicode() < 0x7F || c.unicode() > 0x9F)),
                 qPrintable(escapedText(done.err)));
}

void TestKelvaroSend::twoSendersOnATwoModemPool()
{
    // Two senders at once on the same pool: the second finds the first
    // modem busy and pages on the other, at once, without waiting.
    QVERIFY(startModem());
    QVERIFY(startSecondModem());
    // Both programs get the devices in the same order, so the second has to meet the busy modem
    // first.
    const QStringList pool{"--device", m_sim->device(), "--device", m_sim2->device()};
    const std::unique_ptr<QProcess> first =
        start(pool + QStringList{"--waits", "0,0,0,0,3", "--log", logPath(), "--json", "--to",
                                 kDestination, "ｱｲ1"});
    // Waits until the first program has its modem. The last wait of 3 s then keeps that port busy
    // while the second one starts.
    QVERIFY(QTest::qWaitFor([this] { return !modemLines().isEmpty(); }, 10000));
    const std::unique_ptr<QProcess> second =
        start(pool + QStringList{"--waits", "0,0,0,0,3", "--log", logPath(), "--json", "--to",
                                 QStringLiteral("09087654321"), "Ai 1"});
    const Run one = finish(*first);
    const Run two = finish(*second);
    QVERIFY2(one.exitCode == 0, qPrintable(one.err));
    QVERIFY2(two.exitCode == 0, qPrintable(two.err));
    QVERIFY(!two.err.contains(QStringLiteral("trying again")));

    // Gives a run's devices as "device outcome" in the order they were tried, so one comparison
    // covers both which modems were used and how each ended.
    const auto tried = [](const Run& run) {
        QStringList list;
        for (const QJsonValue& device : run.json.value(QStringLiteral("devices")).toArray())
            list << device.toObject().value(QStringLiteral("device")).toString() + u' ' +
                        device.toObject().value(QStringLiteral("outcome")).toString();
        return list;
    };
    QCOMPARE(tried(one), QStringList{m_sim->device() + QStringLiteral(" sent")});
    QCOMPARE(tried(two), (QStringList{m_sim->device() + QStringLiteral(" busy"),
                                      m_sim2->device() + QStringLiteral(" sent")}));
    QVERIFY(m_sim->waitForRecords(1));
    QVERIFY(m_sim2->waitForRecords(1));
    // One call on each modem: the messages below show which went where, and the count that neither
    // was paged twice. The shared log then has two lines of header and two records.
    QCOMPARE(m_sim->records().size(), 1);
    QCOMPARE(m_sim2->records().size(), 1);
    QCOMPARE(m_sim->records().first().value(QStringLiteral("message")).toString(),
             QStringLiteral("アイ１"));
    QCOMPARE(m_sim2->records().first().value(QStringLiteral("message")).toString(),
             QStringLiteral("ＡＩ　１"));
    QCOMPARE(logLines(logPath()).size(), 4);
}

void TestKelvaroSend::restingDeviceTriedLastAndShown()
{
    // The first modem answers ERROR to the setup: the page goes out on the
    // second, the first rests, and the next run and --status know it.
    QVERIFY(startModem({"--fault", "error:ATDT99#;"}));
    QVERIFY(startSecondModem());
    const QStringList pool{"--device", m_sim->device(), "--device", m_sim2->device()};
    const Run sent = run(pool + QStringList{"--waits", kNoWaits, "--log", logPath(), "--json",
                                            "--to", kDestination, "x"});
    QVERIFY2(sent.exitCode == 0, qPrintable(sent.err));
    const QJsonArray devices = sent.json.value(QStringLiteral("devices")).toArray();
    QCOMPARE(devices.size(), 2);
    QCOMPARE(devices[0].toObject().value(QStringLiteral("outcome")).toString(),
             QStringLiteral("error"));
    QCOMPARE(devices[0].toObject().value(QStringLiteral("restReason")).toString(),
             QStringLiteral("ERROR to the setup codes"));
    // A rest lasts 600 s by default. The check allows 60 s either way for the time the run itself
    // took.
    const QDateTime until = QDateTime::fromString(
        devices[0].toObject().value(QStringLiteral("restingUntil")).toString(), Qt::ISODateWithMs);
    QVERIFY(qAbs(QDateTime::currentDateTimeUtc().secsTo(until) - 600) < 60);
    // The mask picks the read and write bits of group and others. The result must be empty, so the
    // state file is open to its owner alone.
    QCOMPARE(QFileInfo(home(QStringLiteral("state/Pirouna/ModemPool.json"))).permissions() &
                 (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
             QFile::Permissions());

    // --status makes no call and gives one line for each device, in the order given and not in the
    // order the next run would try them.
    const Run status = run(pool + QStringList{"--status"});
    QCOMPARE(status.exitCode, 0);
    const QStringList lines = QString::fromUtf8(status.out).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines[0].startsWith(m_sim->device() + QStringLiteral(": free; resting until ")),
             qPrintable(lines[0]));
    QVERIFY(lines[0].endsWith(QStringLiteral(" (ERROR to the setup codes)")));
    QCOMPARE(lines[1], m_sim2->device() + QStringLiteral(": free"));

    // The next run goes to the second first; the first is not opened.
    const int linesBefore = static_cast<int>(modemLines().size());
    const Run next = run(pool + QStringList{"--waits", kNoWaits, "--log", logPath(), "--json",
                                            "--to", kDestination, "y"});
    QCOMPARE(next.exitCode, 0);
    // A single entry: the second modem was tried first and sent the message, so the pool did not
    // need to come back to the resting one.
    QCOMPARE(next.json.value(QStringLiteral("devices")).toArray().size(), 1);
    QCOMPARE(modemLines().size(), linesBefore);
    QVERIFY(m_sim2->waitForRecords(2));

    // With --rest 0 the given order holds again, and --status shows a
    // missing device as such.
    const Run given = run(pool + QStringList{"--rest", "0", "--waits", kNoWaits, "--log", logPath(),
                                             "--json", "--to", kDestination, "z"});
    QCOMPARE(given.exitCode, 0);
    QCOMPARE(given.json.value(QStringLiteral("devices"))
                 .toArray()
                 .first()
                 .toObject()
                 .value(QStringLiteral("device"))
                 .toString(),
             m_sim->device());
    // A missing device is a finding for --status, not a failure, so the exit status stays 0.
    const Run missing = run({"--status", "--device", home(QStringLiteral("ttyUSB9"))});
    QCOMPARE(missing.exitCode, 0);
    QCOMPARE(QString::fromUtf8(missing.out),
             home(QStringLiteral("ttyUSB9")) + QStringLiteral(": missing\n"));
}

void TestKelvaroSend::staleLockInTheRecord()
{
    // A program of another user died and left its lock file for the
    // device in the lock folder: the call passes over it, and the record
    // and standard error say so, for that device only. The modem answers
    // ERROR, so the run goes on to a second device, which is missing.
    if (::getuid() != 0)
        QSKIP("needs root to leave another user's lock file");
    QVERIFY(startModem({"--fault", "error:ATDT99#;"}));
    // The name is built with the same functions the program's locking uses, in the first of its
    // default folders. It must not exist yet, or the test would meddle with a real lock.
    const QString lock =
        UucpLock::defaultFolders().value(0) + u'/' + UucpLock::fileNameFor(m_sim->device());
    QVERIFY(!QFile::exists(lock));
    QProcess writer;
    // The shell runs as user 65534 and writes its own process number, ten characters wide, into
    // the file named by its first argument. The second "sh" fills $0, so the lock path arrives as
    // $1.
    writer.start(QStringLiteral("setpriv"),
                 {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                  QStringLiteral("--clear-groups"), QStringLiteral("--"), QStringLiteral("sh"),
                  QStringLiteral("-c"), QStringLiteral("printf '%10d\\n' $$ > \"$1\""),
                  QStringLiteral("sh"), lock});
    QVERIFY(writer.waitForFinished(5000) && writer.exitCode() == 0);
    const std::optional<UucpLockInfo> stale = UucpLock::read(lock);
    // The writer has ended, so the number in the file belongs to no running process. The test
    // makes sure of this and of the foreign owner before it relies on them.
    QVERIFY(stale && !stale->alive && stale->owner == 65534);

    const Run sent = run(onModem() + QStringList{"--device", home(QStringLiteral("ttyUSB9")),
                                                 "--to", kDestination, "x"});
    // The first modem failed during the call and the second is missing. Such a mix gives 75, where
    // missing devices alone would give 69.
    QVERIFY2(sent.exitCode == 75, qPrintable(sent.err));
    const QJsonArray devices = sent.json.value(QStringLiteral("devices")).toArray();
    QCOMPARE(devices.size(), 2);
    QCOMPARE(devices[1].toObject().value(QStringLiteral("outcome")).toString(),
             QStringLiteral("missing"));
    // The second device had no lock file, so its list must be empty: a note about a lock belongs
    // to the device it was found for.
    QVERIFY(devices[1].toObject().value(QStringLiteral("staleLocks")).toArray().isEmpty());
    const QJsonArray locks = devices[0].toObject().value(QStringLiteral("staleLocks")).toArray();
    QCOMPARE(locks.size(), 1);
    QCOMPARE(locks[0].toObject().value(QStringLiteral("file")).toString(), lock);
    QCOMPARE(locks[0].toObject().value(QStringLiteral("pid")).toInteger(), stale->pid);
    QVERIFY(locks[0].toObject().value(QStringLiteral("removed")).toBool());
    QVERIFY2(sent.err.contains(QStringLiteral("kelvaro-send: %1: a lock file of process %2, which "
                                              "is gone, was passed over and removed")
                                   .arg(lock)
                                   .arg(stale->pid)),
             qPrintable(sent.err));
    // The file is gone from the folder itself, not just reported as removed.
    QVERIFY(!QFile::exists(lock));
}

// Each row gives one line looked for anywhere in the report and the AT line that must end it. The
// status is 0 for a device that answers, 69 for one that is missing or denied, and 75 for one that
// is busy or silent.
void TestKelvaroSend::check_data()
{
    QTest::addColumn<QString>("device"); // "sim", "missing", "busy", "denied"
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("said");   // a line of the output
    QTest::addColumn<QString>("answer"); // the AT line

    // clang-format off
    QTest::newRow("a good device")    << "sim"     << 0  << "access: root may open it" << "AT: OK";
    QTest::newRow("a missing device") << "missing" << 69 << ": No such file or directory" << "AT: not sent, there is no such device";
    QTest::newRow("a busy device")    << "busy"    << 75 << "holder: process " << "AT: not sent, another program holds it";
    QTest::newRow("a denied device")  << "denied"  << 69 << "access: nobody may not open it; only its owner root may open it (mode 0600)" << "AT: not sent, this user may not open it";
    QTest::newRow("a silent device")  << "silent"  << 75 << "access: root may open it" << "AT: no answer in 2 tries of 3 s";
    // clang-format on
}

void TestKelvaroSend::check()
{
    QFETCH(QString, device);
    QFETCH(int, status);
    QFETCH(QString, said);
    QFETCH(QString, answer);
    if (::getuid() != 0)
        QSKIP("the rows name root as the user");
    QVERIFY(startModem(device == u"silent" ? QStringList{"--fault", "silent:AT"} : QStringList()));
    QString path = m_sim->device();
    // Declared for the whole function, so in the busy row the port is still held while the program
    // looks at it.
    QSerialPort other;
    std::function<void()> asChild;
    if (device == u"missing") {
        path = home(QStringLiteral("ttyUSB9"));
    } else if (device == u"busy") {
        other.setPortName(path);
        QVERIFY(other.open(QIODevice::ReadWrite));
    } else if (device == u"denied") {
        if (programForOthers().isEmpty())
            QSKIP(qPrintable(m_othersBlocked));
        // The module goes where the copy looks for it.
        const QString modules = QDir(home(QStringLiteral("bin")))
                                    .absoluteFilePath(QStringLiteral(KELVARO_MODULE_DIR_FROM_BIN));
        QVERIFY(QDir().mkpath(modules));
        // Walks up from the module's folder to the home itself and opens each folder for passing
        // through. The loop ends at the first path that no longer begins with the home, so nothing
        // above it is changed.
        for (QString folder = modules; folder.startsWith(m_home->path());
             folder = QFileInfo(folder).absolutePath())
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
        // The copied program looks for its module relative to its own place, so the module has to
        // be copied along with it and be readable to the other user.
        const QString module = modules + QStringLiteral("/kelvaro-device-check.so");
        QVERIFY(QFile::copy(QStringLiteral(KELVARO_DEVICE_CHECK_MODULE), module));
        QVERIFY(::chmod(QFile::encodeName(module).constData(), 0755) == 0);
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0600) == 0);
        // The groups are given up before the user, for afterwards the right to do so is gone.
        // Status 99 matches no row.
        asChild = [] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(99);
        };
    }
    const std::unique_ptr<QProcess> process = start({"--check", "--device", path}, {}, asChild);
    const Run checked = finish(*process);
    QVERIFY2(checked.exitCode == status, qPrintable(checked.err + QString::fromUtf8(checked.out)));
    const QString out = QString::fromUtf8(checked.out);
    QVERIFY2(out.startsWith(QStringLiteral("device: ") + path), qPrintable(out));
    QVERIFY2(out.contains(said), qPrintable(out));
    QVERIFY(out.contains(QStringLiteral("\nModemManager: ")));
    // A pseudo-terminal is not a udev device, and neither is the missing path, so this line is the
    // same in every row.
    QVERIFY(out.contains(QStringLiteral("\nudev: not a udev device\n")));
    // The AT result has to be the last line of the report, followed by a single newline.
    QVERIFY2(out.endsWith(answer + u'\n'), qPrintable(out));
    // It never dials: at most the AT of the check reached the modem.
    for (const QString& line : modemLines())
        QCOMPARE(line, QStringLiteral("AT"));
    // Lines are expected in two rows: the modem that answers and the silent one, which receives
    // the AT and does not reply. For the others the report says that AT was not sent, and the
    // traffic log has to agree.
    QCOMPARE(!modemLines().isEmpty(), device == u"sim" || device == u"silent");
}

// The test handles processes, files and ports without any window, so it runs on a core application
// and needs no display.
QTEST_GUILESS_MAIN(TestKelvaroSend)
#include "tst_kelvaro_send.moc"
