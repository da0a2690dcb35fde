// SPDX-License-Identifier: GPL-3.0-or-later
#include "SendCommandBench.h"

#include "Median.h"
#include "Say.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

namespace kelvaro::bench {

namespace {

using std::chrono::milliseconds;

// Length of each of the five configurable waits in the whole-call runs, and the factor used to
// work out the mandatory time there.
constexpr int kWaitSeconds = 1;
// The two settle waits after the modem test: each ends at a one-second tick.
constexpr int kSettleSeconds = 2;
// Bounds the short steps: the simulator's first line, --save, ldd and --version. kRunTimeout below
// bounds a run that sends.
constexpr milliseconds kStartTimeout{5000};
constexpr milliseconds kRunTimeout{120000};
const QString kMessage = QStringLiteral("ｱｲ1");
const QString kNoWaits = QStringLiteral("0,0,0,0,0");

// Wall clock, not a steady one: the result is set against the calendar stamps that another process
// writes into the traffic log.
qint64 nowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The helper programs are looked up beside the benchmark's own executable, whatever the working
// directory is.
QString binFile(const QString& name)
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(name);
}

// "2026-12-20T04:53:52.123456 <- AT<CR>": the stamp in microseconds.
std::optional<qint64> stampOf(const QString& line)
{
    const qsizetype space = line.indexOf(u' ');
    // Date and time with six decimals take 26 characters. A line without a space gives -1 and is
    // turned away here too.
    if (space < 26)
        return std::nullopt;
    // QDateTime keeps milliseconds only, so the first 23 characters go through it and the last
    // three digits are read apart. For the stamp above that is .123 and 456.
    const QDateTime ms = QDateTime::fromString(line.left(23), Qt::ISODateWithMs);
    bool ok = false;
    const int extra = line.mid(23, 3).toInt(&ok);
    if (!ms.isValid() || !ok)
        return std::nullopt;
    // Milliseconds since the epoch times 1000, plus the three digits, which is the same scale as
    // nowUs.
    return ms.toMSecsSinceEpoch() * 1000 + extra;
}

struct Traffic
{
    std::optional<qint64> firstAt; // first "AT" received
    std::optional<qint64> hangUp;  // the device closed by the sender
};

// Picks two moments out of the simulator's log. The first AT is kept once found, while each later
// hang-up line replaces the one before, so the last one counts. A log that cannot be opened leaves
// both empty.
Traffic readTraffic(const QString& path)
{
    Traffic traffic;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return traffic;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        const std::optional<qint64> at = stampOf(line);
        // Lines without a readable stamp are passed over, not taken as an error.
        if (!at)
            continue;
        if (!traffic.firstAt && line.contains(QStringLiteral(" <- AT<CR>")))
            traffic.firstAt = at;
        if (line.contains(QStringLiteral(" -- ")) && line.contains(QStringLiteral("hang-up")))
            traffic.hangUp = at;
    }
    return traffic;
}

// A modemsim of its own, with its traffic log in a folder of its own.
class Simulator
{
public:
    // Starts modemsim and blocks until it has printed its first line, which is taken as the
    // device's path. If it ends early or prints nothing in 5 seconds, device() stays empty, and
    // callers must check that before using it.
    Simulator(const QTemporaryDir& home, const QStringList& arguments)
        : m_traffic(home.filePath(QStringLiteral("traffic.log")))
    {
        // Its errors go straight to the benchmark's own, while standard output stays readable here
        // for the device line.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(binFile(QStringLiteral("modemsim")),
                        QStringList{QStringLiteral("--dial-ms-per-digit"), QStringLiteral("0"),
                                    QStringLiteral("--log"), m_traffic} +
                            arguments);
        QByteArray out;
        const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
        while (!out.contains('\n') && std::chrono::steady_clock::now() < deadline &&
               m_process.state() != QProcess::NotRunning) {
            // Waits in short slices so that the deadline and an early end of the process are both
            // noticed. The line may come in parts, hence the appending.
            m_process.waitForReadyRead(100);
            out += m_process.readAllStandardOutput();
        }
        if (out.contains('\n'))
            m_device = QString::fromLocal8Bit(out.left(out.indexOf('\n')));
    }
    // Callers declare the temporary folder before the simulator, so this runs first and the
    // process is asked to end while its log folder still exists.
    ~Simulator()
    {
        m_process.terminate();
        m_process.waitForFinished(3000);
    }
    QString device() const { return m_device; }
    // Reads the log afresh at each call, so it should be called after the sending program has
    // ended.
    Traffic traffic() const { return readTraffic(m_traffic); }

private:
    QProcess m_process;
    QString m_traffic;
    QString m_device;
};

// Points settings and data into the run's temporary folder. --save and the send after it must both
// use this, or the send would not find the store just set up; it also keeps the user's own store
// out of the figures.
QProcessEnvironment environmentFor(const QTemporaryDir& home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    return environment;
}

QStringList sendArguments(const QTemporaryDir& home)
{
    // No device is named here: it comes from the store, or from options put in front of these.
    // --json makes the program print the record that oneCall parses.
    return {QStringLiteral("--quiet"),
            QStringLiteral("--json"),
            QStringLiteral("--log"),
            home.filePath(QStringLiteral("DialData.log")),
            QStringLiteral("--to"),
            QStringLiteral("0312345678"),
            kMessage};
}

// --save with the simulator's device and the waits, as a gateway is set up.
bool setUpStore(const QString& program, const QTemporaryDir& home, const QString& device,
                const QString& waits)
{
    QProcess save;
    save.setProcessEnvironment(environmentFor(home));
    save.start(program, {QStringLiteral("--save"), QStringLiteral("--device"), device,
                         QStringLiteral("--waits"), waits});
    // A store counts as set up only if the program ended in time, by itself and with 0.
    return save.waitForFinished(static_cast<int>(kStartTimeout.count())) &&
           save.exitStatus() == QProcess::NormalExit && save.exitCode() == 0;
}

// The time from starting `program` to the first AT the device received;
// the device goes away after that line, which ends a kelvaro-send at once.
std::optional<double> startToFirstAt(const QString& program, bool isSender,
                                     const QStringList& simArguments)
{
    QTemporaryDir home;
    // The simulator writes its log into `home`, so the folder has to be made first and outlive it.
    Simulator sim(home, QStringList{QStringLiteral("--vanish-after"), QStringLiteral("1")} +
                            simArguments);
    if (!home.isValid() || sim.device().isEmpty())
        return std::nullopt;
    // The bare program keeps no settings and gets the device as its argument instead, so only the
    // sender needs a store.
    if (isSender && !setUpStore(program, home, sim.device(), kNoWaits))
        return std::nullopt;
    QProcess process;
    process.setProcessEnvironment(environmentFor(home));
    // Taken right before the start, so loading the program is part of the figure; the setup above
    // is not.
    const qint64 started = nowUs();
    process.start(program, isSender ? sendArguments(home) : QStringList{sim.device()});
    // Neither the wait's result nor the exit code is looked at: the device vanishes on purpose, so
    // a failing exit is expected. The AT in the log decides whether the run counts.
    process.waitForFinished(static_cast<int>(kRunTimeout.count()));
    const Traffic seen = sim.traffic();
    if (!seen.firstAt)
        return std::nullopt;
    // Microseconds to milliseconds: a difference of 42500 gives 42.5.
    return static_cast<double>(*seen.firstAt - started) / 1000.0;
}

struct Syncs
{
    // Set once the AT is found in the trace. While it is false, `count` is no figure to report.
    bool traced = false;
    int count = 0;
    QStringList files;
};

// fdatasync and fsync before the first write of "AT" to the device, other
// than on the port's UUCP lock file ("LCK..<name>").
Syncs syncsBeforeFirstAt(const QString& program, const QString& strace,
                         const QStringList& simArguments)
{
    Syncs syncs;
    QTemporaryDir home;
    Simulator sim(home, QStringList{QStringLiteral("--vanish-after"), QStringLiteral("1")} +
                            simArguments);
    if (sim.device().isEmpty() || !setUpStore(program, home, sim.device(), kNoWaits))
        return syncs;
    const QString trace = home.filePath(QStringLiteral("strace.log"));
    QProcess process;
    process.setProcessEnvironment(environmentFor(home));
    // -f follows threads and child processes, and -y prints the path behind each descriptor, which
    // the expression below depends on.
    process.start(strace,
                  QStringList{QStringLiteral("-f"), QStringLiteral("-y"), QStringLiteral("-qq"),
                              QStringLiteral("-e"), QStringLiteral("trace=fdatasync,fsync,write"),
                              QStringLiteral("-o"), trace, program} +
                      sendArguments(home));
    process.waitForFinished(static_cast<int>(kRunTimeout.count()));
    QFile file(trace);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return syncs;
    // In a line with fsync(7</tmp/x/a.log>) the second group is /tmp/x/a.log.
    static const QRegularExpression sync(QStringLiteral("\\b(fdatasync|fsync)\\(\\d+<([^>]*)>"));
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        // strace writes the CR as a backslash and an r, so the text searched for has those two
        // characters. Counting stops here, as later syncs do not delay the first AT.
        if (line.contains(QStringLiteral("write(")) && line.contains(QStringLiteral("\"AT\\r\""))) {
            syncs.traced = true;
            break;
        }
        const QRegularExpressionMatch match = sync.match(line);
        // Only the file name is compared, so the lock file is passed over in whatever folder it
        // lies.
        if (!match.hasMatch() || QFileInfo(match.captured(2)).fileName().startsWith(u"LCK.."))
            continue;
        ++syncs.count;
        syncs.files << match.captured(2);
    }
    return syncs;
}

// Counts the "=>" arrows in ldd's output, one for each library it looked up by name; the loader
// itself, listed by path, has none. Gives -1 if ldd did not finish.
int sharedObjects(const QString& program)
{
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {program});
    if (!ldd.waitForFinished(static_cast<int>(kStartTimeout.count())))
        return -1;
    return static_cast<int>(ldd.readAllStandardOutput().count("=>"));
}

// Time from start to exit of a run that does no sending. Late or non-zero exits give no figure.
std::optional<double> versionMs(const QString& program)
{
    QProcess process;
    const qint64 started = nowUs();
    process.start(program, {QStringLiteral("--version")});
    if (!process.waitForFinished(static_cast<int>(kStartTimeout.count())) ||
        process.exitCode() != 0)
        return std::nullopt;
    return static_cast<double>(nowUs() - started) / 1000.0;
}

// Needs at least one value, since the largest is dereferenced. With 10, 12 and 20 it says median
// 12.0, worst 20.0.
QString figures(const std::vector<double>& values)
{
    return QStringLiteral("median %1 ms, worst %2 ms")
        .arg(median(values), 0, 'f', 1)
        .arg(*std::max_element(values.begin(), values.end()), 0, 'f', 1);
}

struct RunFigures
{
    double callMs = 0;      // first AT to hang-up, at the modem
    double mandatoryMs = 0; // the waits the call must take
};

// One whole call. On a fresh store the program first writes the first-run
// values; once the store is set up (--save), a run only reads it.
std::optional<RunFigures> oneCall(const QString& program, const QStringList& simArguments,
                                  bool storeSetUp)
{
    // Each call gets a new folder, so no store or log is carried over from the run before.
    QTemporaryDir home;
    // Without --vanish-after here, as the call has to run through to its hang-up.
    Simulator sim(home, simArguments);
    if (!home.isValid() || sim.device().isEmpty())
        return std::nullopt;
    // Every %1 is replaced by the same number, giving "1,1,1,1,1".
    const QString waits = QStringLiteral("%1,%1,%1,%1,%1").arg(kWaitSeconds);
    if (storeSetUp && !setUpStore(program, home, sim.device(), waits))
        return std::nullopt;
    // On a fresh store the device and waits go on the command line. With a store set up they are
    // left out, so the run has to read them from it.
    const QStringList settings{QStringLiteral("--device"), sim.device(), QStringLiteral("--waits"),
                               waits};
    QProcess send;
    send.setProcessEnvironment(environmentFor(home));
    send.start(program, (storeSetUp ? QStringList() : settings) + sendArguments(home));
    send.waitForFinished(static_cast<int>(kRunTimeout.count()));
    const QJsonObject record = QJsonDocument::fromJson(send.readAllStandardOutput()).object();

    const Traffic seen = sim.traffic();
    // A call is timed only if the exit, the JSON record and both log moments agree that it went
    // through; a broken call could look fast.
    if (send.exitStatus() != QProcess::NormalExit || send.exitCode() != 0 ||
        record.value(QStringLiteral("outcome")).toString() != QStringLiteral("sent") ||
        !seen.firstAt || !seen.hangUp) {
        say(QStringLiteral("kelvaro-send did not complete: status %1, %2")
                .arg(send.exitCode())
                .arg(QString::fromUtf8(send.readAllStandardError()).trimmed()));
        return std::nullopt;
    }
    // Waits 1 and 2, wait 3 after each of the four setup codes, wait 4
    // after each message element, wait 5, and the settle waits.
    const qsizetype elements = record.value(QStringLiteral("codes")).toArray().size() - 1;
    // With 4 entries in `codes` there are 3 elements, so 1 + 1 + 4 + 3 + 1 = 10 waits. At 1 second
    // each, plus 2 of settling, the mandatory time is 12000 ms.
    const int waitCount = 1 + 1 + 4 + static_cast<int>(elements) + 1;
    RunFigures result;
    result.callMs = static_cast<double>(*seen.hangUp - *seen.firstAt) / 1000.0;
    result.mandatoryMs = (waitCount * kWaitSeconds + kSettleSeconds) * 1000.0;
    return result;
}

// Does the fresh store first, then the one set up, and gives up with 1 at the first call that
// fails.
int measureCalls(const QString& program, int runs, const QStringList& simArguments)
{
    say(QStringLiteral("  whole calls of \"%1\", %2 each way, with every wait %3 s:")
            .arg(kMessage)
            .arg(runs)
            .arg(kWaitSeconds));
    for (const bool storeSetUp : {false, true}) {
        std::vector<double> overheads;
        RunFigures last;
        for (int i = 0; i < runs; ++i) {
            const std::optional<RunFigures> run = oneCall(program, simArguments, storeSetUp);
            if (!run)
                return 1;
            // What is left after the waits is the program's share: 12350 ms against 12000 leaves
            // 350.
            overheads.push_back(run->callMs - run->mandatoryMs);
            last = *run;
        }
        say(storeSetUp
                ? QStringLiteral("    with the store set up (--save), settings read from it:")
                : QStringLiteral("    on a fresh store, with --device and --waits:"));
        say(QStringLiteral("      call from the first AT to the hang-up: %1 ms against %2 ms of "
                           "mandatory waits (last run)")
                .arg(last.callMs, 0, 'f', 1)
                .arg(last.mandatoryMs, 0, 'f', 0));
        say(QStringLiteral("      time the program adds to the waits: ") + figures(overheads));
    }
    return 0;
}

} // namespace

// Returns 2 when a needed program is not there and 1 when a run fails. The start-up figures come
// first, then the sync count, then the whole calls if asked for.
int measureSendCommand(const QString& program, int runs, bool calls,
                       const QStringList& simArguments)
{
    const QString bare = binFile(QStringLiteral("kelvaro_bench_bare"));
    // Checked before anything is started, so a missing helper is named instead of showing up as a
    // failed run.
    for (const QString& needed : {program, bare, binFile(QStringLiteral("modemsim"))}) {
        if (!QFile::exists(needed)) {
            say(QStringLiteral("not built: ") + needed);
            return 2;
        }
    }
    say(QStringLiteral("kelvaro-send (%1), the store set up, against a bare QtCore + "
                       "QtSerialPort program, %2 runs each:")
            .arg(program)
            .arg(runs));

    std::vector<double> sender, plain, senderVersion, plainVersion;
    for (int i = 0; i < runs; ++i) {
        // Both programs are measured in turn within each round, so a slow spell of the machine
        // falls on both sides of the ratio.
        const std::optional<double> s = startToFirstAt(program, true, simArguments);
        const std::optional<double> p = startToFirstAt(bare, false, simArguments);
        const std::optional<double> sv = versionMs(program);
        const std::optional<double> pv = versionMs(bare);
        // One missing figure ends the measurement, which keeps the four lists equally long.
        if (!s || !p || !sv || !pv) {
            say(QStringLiteral("  a run did not reach its first AT or its version"));
            return 1;
        }
        sender.push_back(*s);
        plain.push_back(*p);
        senderVersion.push_back(*sv);
        plainVersion.push_back(*pv);
    }
    say(QStringLiteral("  exec to the first AT on the device: kelvaro-send ") + figures(sender) +
        QStringLiteral("; bare program ") + figures(plain));
    // Ratio of the two medians, not a median of ratios: 45 ms against 30 ms gives 1.50.
    say(QStringLiteral("  start-up ratio, kelvaro-send against the bare program: %1 (goal at "
                       "most 1.5)")
            .arg(median(sender) / median(plain), 0, 'f', 2));
    say(QStringLiteral("  --version: kelvaro-send ") + figures(senderVersion) +
        QStringLiteral("; bare program ") + figures(plainVersion));
    say(QStringLiteral("  shared objects (ldd): kelvaro-send %1, bare program %2")
            .arg(sharedObjects(program))
            .arg(sharedObjects(bare)));

    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (strace.isEmpty()) {
        say(QStringLiteral("  fdatasync before the first AT: not counted, strace is not "
                           "installed (apt-get install strace)"));
    } else {
        // A run apart from the timed ones, since tracing slows the program down.
        const Syncs syncs = syncsBeforeFirstAt(program, strace, simArguments);
        if (!syncs.traced)
            say(QStringLiteral("  fdatasync before the first AT: the traced run wrote no AT"));
        else
            say(QStringLiteral("  fdatasync and fsync before the first AT, the port's lock file "
                               "aside: %1 (goal 0)%2")
                    .arg(syncs.count)
                    .arg(syncs.files.isEmpty() ? QString()
                                               : QStringLiteral(": ") + syncs.files.join(u' ')));
    }
    // Whole calls take seconds each, so only a fifth of the runs is made, but at least one: 20
    // gives 4, and 3 gives 1.
    return calls ? measureCalls(program, std::max(1, runs / 5), simArguments) : 0;
}

} // namespace kelvaro::bench
