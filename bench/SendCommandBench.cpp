// SPDX-License-Identifier: GPL-3.0-or-later
#include "SendCommandBench.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <vector>

namespace kelvaro {

namespace {

using std::chrono::milliseconds;

constexpr int kWaitSeconds = 1;
// The two settle waits after the modem test: each ends at a one-second tick.
constexpr int kSettleSeconds = 2;
constexpr milliseconds kStartTimeout{5000};
constexpr milliseconds kRunTimeout{120000};
const QString kMessage = QStringLiteral("ｱｲ1");

void say(const QString& line)
{
    std::printf("%s\n", line.toLocal8Bit().constData());
    std::fflush(stdout);
}

qint64 nowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// "2026-12-20T04:53:52.123456 <- AT<CR>": the stamp in microseconds.
std::optional<qint64> stampOf(const QString& line)
{
    const qsizetype space = line.indexOf(u' ');
    if (space < 26)
        return std::nullopt;
    const QDateTime ms = QDateTime::fromString(line.left(23), Qt::ISODateWithMs);
    bool ok = false;
    const int extra = line.mid(23, 3).toInt(&ok);
    if (!ms.isValid() || !ok)
        return std::nullopt;
    return ms.toMSecsSinceEpoch() * 1000 + extra;
}

struct Traffic
{
    std::optional<qint64> firstAt; // first "AT" received
    std::optional<qint64> hangUp;  // the device closed by the sender
};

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
        if (!at)
            continue;
        if (!traffic.firstAt && line.contains(QStringLiteral(" <- AT<CR>")))
            traffic.firstAt = at;
        if (line.contains(QStringLiteral(" -- ")) && line.contains(QStringLiteral("hang-up")))
            traffic.hangUp = at;
    }
    return traffic;
}

struct RunFigures
{
    double startToFirstAtMs = 0;
    double callMs = 0;      // first AT to hang-up, at the modem
    double mandatoryMs = 0; // the waits the call must take
};

// On a fresh store the program first writes the first-run values; once the
// store is set up (--save), a run only reads it.
std::optional<RunFigures> oneRun(const QString& program, const QStringList& simArguments,
                                 bool storeSetUp)
{
    QTemporaryDir home;
    if (!home.isValid())
        return std::nullopt;
    const QString traffic = home.filePath(QStringLiteral("traffic.log"));

    QProcess sim;
    sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sim.start(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("modemsim")),
              QStringList{QStringLiteral("--dial-ms-per-digit"), QStringLiteral("0"),
                          QStringLiteral("--log"), traffic} +
                  simArguments);
    QByteArray simOut;
    const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    while (!simOut.contains('\n') && std::chrono::steady_clock::now() < deadline &&
           sim.state() != QProcess::NotRunning) {
        sim.waitForReadyRead(100);
        simOut += sim.readAllStandardOutput();
    }
    if (!simOut.contains('\n'))
        return std::nullopt;
    const QString device = QString::fromLocal8Bit(simOut.left(simOut.indexOf('\n')));

    QProcess send;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    send.setProcessEnvironment(environment);
    const QString waits = QStringLiteral("%1,%1,%1,%1,%1").arg(kWaitSeconds);
    const QStringList settings{QStringLiteral("--device"), device, QStringLiteral("--waits"),
                               waits};
    if (storeSetUp) {
        send.start(program, QStringList{QStringLiteral("--save")} + settings);
        send.waitForFinished(static_cast<int>(kStartTimeout.count()));
    }
    const qint64 started = nowUs();
    send.start(program,
               (storeSetUp ? QStringList() : settings) +
                   QStringList{QStringLiteral("--quiet"), QStringLiteral("--json"),
                               QStringLiteral("--log"),
                               home.filePath(QStringLiteral("DialData.log")),
                               QStringLiteral("--to"), QStringLiteral("0312345678"), kMessage});
    send.waitForFinished(static_cast<int>(kRunTimeout.count()));
    const QJsonObject record = QJsonDocument::fromJson(send.readAllStandardOutput()).object();
    sim.terminate();
    sim.waitForFinished(3000);

    const Traffic seen = readTraffic(traffic);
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
    const int waitCount = 1 + 1 + 4 + static_cast<int>(elements) + 1;
    RunFigures figures;
    figures.startToFirstAtMs = static_cast<double>(*seen.firstAt - started) / 1000.0;
    figures.callMs = static_cast<double>(*seen.hangUp - *seen.firstAt) / 1000.0;
    figures.mandatoryMs = (waitCount * kWaitSeconds + kSettleSeconds) * 1000.0;
    return figures;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int measureSendCommand(int runs, const QStringList& simArguments)
{
    const QString program =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("kelvaro-send"));
    if (!QFile::exists(program)) {
        say(QStringLiteral("kelvaro-send is not built: ") + program);
        return 2;
    }
    say(QStringLiteral("kelvaro-send, %1 runs of \"%2\" each way, with every wait %3 s:")
            .arg(runs)
            .arg(kMessage)
            .arg(kWaitSeconds));
    for (const bool storeSetUp : {false, true}) {
        std::vector<double> starts;
        std::vector<double> overheads;
        RunFigures last;
        for (int i = 0; i < runs; ++i) {
            const std::optional<RunFigures> figures = oneRun(program, simArguments, storeSetUp);
            if (!figures)
                return 1;
            starts.push_back(figures->startToFirstAtMs);
            overheads.push_back(figures->callMs - figures->mandatoryMs);
            last = *figures;
        }
        say(storeSetUp ? QStringLiteral("  with the store set up (--save), settings read from it:")
                       : QStringLiteral("  on a fresh store, with --device and --waits:"));
        say(QStringLiteral("    start of the program to its first AT on the device: median %1 "
                           "ms, worst %2 ms")
                .arg(median(starts), 0, 'f', 1)
                .arg(*std::max_element(starts.begin(), starts.end()), 0, 'f', 1));
        say(QStringLiteral("    call from the first AT to the hang-up: %1 ms against %2 ms of "
                           "mandatory waits (last run)")
                .arg(last.callMs, 0, 'f', 1)
                .arg(last.mandatoryMs, 0, 'f', 0));
        say(QStringLiteral("    time the program adds to the waits: median %1 ms, worst %2 ms")
                .arg(median(overheads), 0, 'f', 1)
                .arg(*std::max_element(overheads.begin(), overheads.end()), 0, 'f', 1));
    }
    return 0;
}

} // namespace kelvaro
