// SPDX-License-Identifier: GPL-3.0-or-later
// One call of "アイ１" through the real port, timers and event pump on a
// modemsim pseudo-terminal, with every wait time 1 s and a tone line.
// Prints what the sender costs and how promptly and precisely it keys, what
// kelvaro-send adds (SendCommandBench.h), what a missing device costs the
// start of a call and to a modem pool's, then the start-up figure
// (StartupFigure.h).

#include "InputFigures.h"
#include "Median.h"
#include "Say.h"
#include "SendCommandBench.h"
#include "StartupFigure.h"
#include "boxes/Boxes.h"
#include "call/CallSettings.h"
#include "call/CallView.h"
#include "call/PortError.h"
#include "call/PortErrorCodes.h"
#include "call/QtCallTimers.h"
#include "call/QtEventPump.h"
#include "call/SendCall.h"
#include "call/StoredCallRecords.h"
#include "call/SystemClock.h"
#include "callhost/DryRunRecords.h"
#include "callhost/EventLoopWait.h"
#include "callhost/ModemPool.h"
#include "message/MessageEncoder.h"
#include "port/TtyModemPort.h"
#include "settings/PortDevice.h"
#include "settings/SettingsLayout.h"
#include "settings/SettingsStore.h"
#include "state/SharedState.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <chrono>
#include <optional>
#include <sys/resource.h>
#include <vector>

namespace kelvaro {
namespace {

using bench::say;

using Steady = std::chrono::steady_clock;
using std::chrono::duration;
using std::chrono::microseconds;
using std::chrono::milliseconds;
using Ms = duration<double, std::milli>;

// Measures the sender by running it against modemsim, a child process that prints its device path,
// then a JSON record of the call, and logs the traffic. run() wraps the real timers and port in
// stamping subclasses and joins three sources: timer events, written lines and the modem's log.
// The log's stamps and the steady clock share no zero, so only lengths of time are set against
// each other, and lines are matched by index. Two further figures time failing opens and a modem
// pool's start. main() must set the environment before a settings store exists, and it stops at
// the first figure that returns nonzero.
constexpr milliseconds kWaitLength{1000};
constexpr milliseconds kStartTimeout{5000};
constexpr milliseconds kRecordTimeout{5000};
const QString kMessage = QStringLiteral("アイ１");

struct TimerEvent
{
    // A start is stamped before the real timer is armed, a tick before it is passed on, and a stop
    // after the real timer has stopped.
    enum class Kind { Start, Tick, Stop } kind;
    CallTimer timer;
    Steady::time_point at;
    // Filled in for starts alone; ticks and stops leave it at zero.
    milliseconds interval{0};
    int step = 0; // StepNumber when started: 1..5 for a timed wait
};

// The real timers, with every start, tick and stop stamped.
class StampedTimers : public CallTimers
{
public:
    // Keeps a reference to the state, so it must be the very object the call works on: StepNumber
    // is read from it at each start to tell the timed waits apart.
    explicit StampedTimers(const SharedState& state) : m_state(state)
    {
        m_inner.setTickHandler(
            [this](CallTimer timer) {
                // Stamped before the tick is handed on, so the work the call does in answer to the
                // tick is not counted as part of the pause.
                m_events.push_back({TimerEvent::Kind::Tick, timer, Steady::now()});
                tick(timer);
            },
            this);
    }
    void start(CallTimer timer, milliseconds interval) override
    {
        // StepNumber is copied now because the call moves it on later; read after the call, it
        // could no longer say which wait this start belonged to.
        m_events.push_back(
            {TimerEvent::Kind::Start, timer, Steady::now(), interval, m_state.StepNumber});
        m_inner.start(timer, interval);
    }
    void stop(CallTimer timer) override
    {
        m_inner.stop(timer);
        // Recorded whether or not the timer was running, so a stop in the list does not prove that
        // a wait came before it.
        m_events.push_back({TimerEvent::Kind::Stop, timer, Steady::now()});
    }
    bool isActive(CallTimer timer) const override { return m_inner.isActive(timer); }

    const std::vector<TimerEvent>& events() const { return m_events; }

private:
    const SharedState& m_state;
    QtCallTimers m_inner;
    std::vector<TimerEvent> m_events;
};

// The real port, with the time of every command line written.
class StampedPort : public TtyModemPort
{
public:
    // The store is captured by reference and asked for the path through the resolver, so it has to
    // outlive the port.
    explicit StampedPort(const SettingsStore& store)
        : TtyModemPort([&store](qint16 number) { return portDevicePath(store, number); })
    {
    }
    void write(const QString& text) override
    {
        // The stamp is taken before the bytes go out, so the time spent in the write itself falls
        // after it. The line is kept with its CR, which run() removes before comparing.
        m_writes.push_back({Steady::now(), text});
        TtyModemPort::write(text);
    }

    struct Write
    {
        Steady::time_point at;
        QString text;
    };
    const std::vector<Write>& writes() const { return m_writes; }

private:
    // In order of writing; run() relies on entry k being the k-th line that the modem logged.
    std::vector<Write> m_writes;
};

// Lets a call run without a window: the status texts are collected, the two window requests are
// counted and the panel updates are dropped.
class LoggingView : public CallView
{
public:
    void setStatusText(const QString& text) override { statusTexts << text; }
    void setPanelText(int, const QString&) override {}
    void setPanelEnabled(int, bool) override {}
    void repaint() override {}
    void closeWindow() override { ++closed; }
    void showMainWindow() override { ++mainShown; }
    QStringList statusTexts;
    int closed = 0;
    int mainShown = 0;
};

// Every box is answered OK, or No to a question, and kept.
class LoggingBoxes : public Boxes
{
public:
    qint16 show(const QString& title, const QString& text, BoxIcon, BoxButtons buttons) override
    {
        // Carriage returns become spaces so that each box prints as one line of the failure
        // report.
        shown << title + QStringLiteral(": ") + QString(text).replace(u'\r', u' ');
        // The bare title is kept as well because run() compares the list of titles exactly to
        // decide whether the call completed.
        titles << title;
        return buttons == BoxButtons::YesNo ? kAnswerNo : kAnswerOk;
    }
    QStringList shown;
    QStringList titles;
};

// User plus system time of this process, so the work of the modemsim child is left out. A timeval
// of 1 s and 250000 us becomes 1.25.
double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// One line of modemsim's traffic log: "<stamp> <- line" or "<stamp> -> reply".
struct LogLine
{
    qint64 us; // microseconds since the epoch
    QString direction;
    QString text;
};

// Splits a line by fixed positions and gives nullopt for one that does not fit. In the example
// below, the space is at 26, the first 23 characters give the time to the millisecond, and "456"
// adds the microseconds. The two characters after the space are the direction, and the text starts
// at space + 4, "AT<CR>".
std::optional<LogLine> parseLogLine(const QString& line)
{
    // 2026-12-20T04:53:52.123456 <- AT<CR>
    const qsizetype space = line.indexOf(u' ');
    // This also catches a line without a space, where indexOf gives -1.
    if (space < 26)
        return std::nullopt;
    const QString stamp = line.left(space);
    // The stamp carries no zone and is read as local time; that does no harm to the figures, which
    // use differences between two stamps.
    const QDateTime ms = QDateTime::fromString(stamp.left(23), Qt::ISODateWithMs);
    bool ok = false;
    const int extra = stamp.mid(23, 3).toInt(&ok);
    if (!ms.isValid() || !ok)
        return std::nullopt;
    return LogLine{ms.toMSecsSinceEpoch() * 1000 + extra, line.mid(space + 1, 2),
                   line.mid(space + 4)};
}

struct Gap
{
    // It also indexes the lines written by the port, once run() has checked that both lists are
    // equal.
    qsizetype after; // index of the next command line among the lines received
    double modemMs;  // reply sent -> next line received, at the modem
};

// For every command answered "OK" that another command followed: the time
// from the reply leaving the modem to the next line arriving there.
std::vector<Gap> modemGaps(const QString& logPath, QStringList* lines)
{
    std::vector<LogLine> log;
    QFile file(logPath);
    // A log that cannot be opened leaves the list of lines empty, and run()'s comparison with the
    // written lines then reports the mismatch.
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QTextStream in(&file);
        while (!in.atEnd()) {
            if (const auto entry = parseLogLine(in.readLine()))
                log.push_back(*entry);
        }
    }
    std::vector<Gap> gaps;
    std::optional<qint64> okSent;
    for (const LogLine& entry : log) {
        if (entry.direction == u"<-") {
            const QString line = QString(entry.text).remove(QStringLiteral("<CR>"));
            // The size is taken before the append, so it is the index this line is about to get.
            // With OK logged at 5000000 us and the next line at 6002500 us, the gap is 1002.5 ms.
            if (okSent)
                gaps.push_back({lines->size(), (entry.us - *okSent) / 1000.0});
            lines->append(line);
            // Forgetting the OK here keeps a line that got another answer, or none, from being
            // paired with an older reply.
            okSent.reset();
        } else if (entry.direction == u"->" && entry.text.contains(QStringLiteral("OK<CR>"))) {
            // The log spells the carriage return as the text "<CR>". Should two such replies come
            // in a row, the later one starts the gap.
            okSent = entry.us;
        }
    }
    return gaps;
}

// Time the sender spent in its deliberate pauses (timed waits and settle
// waits) between two points: each from its timer's start to the tick that
// ended it.
Ms pausesBetween(const std::vector<TimerEvent>& events, Steady::time_point from,
                 Steady::time_point to)
{
    Ms total{0};
    for (size_t i = 0; i < events.size(); ++i) {
        const TimerEvent& e = events[i];
        // A pause belongs to the window in which it starts, both ends included.
        if (e.kind != TimerEvent::Kind::Start || e.at < from || e.at > to)
            continue;
        // The wait timer is also recorded with a step below 1. Such a start is no deliberate
        // pause, so its time stays in the reaction.
        const bool pause =
            e.timer == CallTimer::Settle || (e.timer == CallTimer::Wait && e.step >= 1);
        if (!pause)
            continue;
        for (size_t j = i + 1; j < events.size(); ++j) {
            if (events[j].kind == TimerEvent::Kind::Tick && events[j].timer == e.timer) {
                // The pause is cut at the end of the window: started at 100 ms and ticking at 1100
                // ms with the window closing at 1050 ms, it counts 950 ms. The break then takes
                // one tick per start, so a repeating timer is not added twice.
                total += Ms(std::min(events[j].at, to) - e.at);
                break;
            }
        }
    }
    return total;
}

struct WaitError
{
    int step;
    double ms; // how much longer (+) or shorter (-) than its length
};

// Every timed wait, from its start to the stop after its tick.
std::vector<WaitError> timedWaitErrors(const std::vector<TimerEvent>& events)
{
    // Measured to the stop and not to the tick, so the result includes what the call does before
    // it stops the timer. A start that no stop follows gives no entry.
    std::vector<WaitError> errors;
    for (size_t i = 0; i < events.size(); ++i) {
        const TimerEvent& e = events[i];
        if (e.kind != TimerEvent::Kind::Start || e.timer != CallTimer::Wait || e.step < 1)
            continue;
        for (size_t j = i + 1; j < events.size(); ++j) {
            if (events[j].kind == TimerEvent::Kind::Stop && events[j].timer == CallTimer::Wait) {
                // A wait of 1000 ms that is stopped 1003.2 ms after its start gives +3.2; a
                // negative value means it ended early.
                errors.push_back({e.step, (Ms(events[j].at - e.at) - Ms(e.interval)).count()});
                break;
            }
        }
    }
    return errors;
}

// Returns 0 when all figures were printed, 1 when the call or its evaluation failed and 2 when the
// folder or modemsim could not be set up. The objects are declared in order of dependence: the
// call holds references to most of them and is destroyed first, and the folder with the log goes
// last.
int run(bool showEach, const QStringList& simArguments)
{
    QTemporaryDir home;
    if (!home.isValid()) {
        say(QStringLiteral("cannot make a temporary folder"));
        return 2;
    }
    const QString logPath = home.filePath(QStringLiteral("traffic.log"));

    QProcess sim;
    // The simulator's error output goes straight to the user, which keeps standard output free for
    // the two lines parsed below.
    sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QByteArray simOut;
    // The signal collects output both in the explicit waits and while the call runs the event
    // loop, so a record that arrives early is not lost.
    QObject::connect(&sim, &QProcess::readyReadStandardOutput,
                     [&] { simOut += sim.readAllStandardOutput(); });
    const QString simProgram =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("modemsim"));
    sim.start(simProgram, QStringList{QStringLiteral("--log"), logPath} + simArguments);
    const auto deadline = Steady::now() + kStartTimeout;
    // Waiting in slices of 100 ms lets the loop notice early that the process has ended, instead
    // of sitting out the full five seconds.
    while (!simOut.contains('\n') && Steady::now() < deadline &&
           sim.state() != QProcess::NotRunning)
        sim.waitForReadyRead(100);
    if (!simOut.contains('\n')) {
        say(QStringLiteral("modemsim did not start: ") + simProgram);
        return 2;
    }
    const QString device = QString::fromLocal8Bit(simOut.left(simOut.indexOf('\n')));

    SettingsStore store;
    // Port number 1 is tied to the pseudo-terminal's path, so the call finds the device through
    // the same lookup as with real settings.
    store.WriteSetting(settingKeys::portNumber, QStringLiteral("1"));
    writePortDevicePath(store, 1, device);
    store.WriteSetting(settingKeys::lineKind, QStringLiteral("0"));
    for (int n = 1; n <= settingKeys::kWaitTimes; ++n)
        store.WriteSetting(settingKeys::waitTime(n), QString::number(kWaitLength.count() / 1000));

    SharedState state;
    // The state has to hold the encoded message, its text and both numbers before the call starts.
    EncodeMessage(kMessage, state);
    state.MessageText = kMessage;
    state.CenterDialNumber = QStringLiteral("030-77-161");
    state.DestinationNumber = QStringLiteral("0312345678");

    StampedPort port(store);
    StampedTimers timers(state);
    QtEventPump pump;
    SystemClock clock;
    LoggingView view;
    LoggingBoxes boxes;
    StoredCallRecords records(store, home.filePath(QStringLiteral("DialData.log")));
    SendCall call(
        state, [&store] { return readCallSettings(store); }, records, port, timers, pump, clock,
        view, boxes);

    // The CPU samples enclose the wall-clock samples, and nothing but the call lies between them,
    // so building the objects above is not charged to it.
    const double cpuBefore = cpuSeconds();
    const auto wallBefore = Steady::now();
    call.RunSendCall();
    const auto wallAfter = Steady::now();
    const double cpuAfter = cpuSeconds();

    // The record comes once the modem saw the hang-up.
    const auto recordDeadline = Steady::now() + kRecordTimeout;
    // The first newline ended the device path; the second one ends the record.
    while (simOut.count('\n') < 2 && Steady::now() < recordDeadline &&
           sim.state() != QProcess::NotRunning)
        sim.waitForReadyRead(100);
    const QList<QByteArray> outLines = simOut.split('\n');
    // If the record never came, the second piece is empty and parses to an empty object. Its
    // values then fail the check below, so that case needs no branch of its own.
    const QJsonObject record =
        outLines.size() > 1 ? QJsonDocument::fromJson(outLines[1]).object() : QJsonObject();
    // The simulator is ended, with up to three seconds to do so, before its log is read further
    // down.
    sim.terminate();
    sim.waitForFinished(3000);

    // Exactly one box may have been shown, the one for a completed sending, and the modem must
    // have decoded the same text that was encoded. One extra box is enough to fail the run.
    const bool completed =
        boxes.titles == QStringList{QStringLiteral("送信完了")} &&
        record.value(QStringLiteral("result")).toString() == QStringLiteral("complete") &&
        record.value(QStringLiteral("message")).toString() == kMessage;
    if (!completed) {
        say(QStringLiteral("the call did not complete"));
        for (const QString& box : boxes.shown)
            say(QStringLiteral("  box ") + box);
        // value(1) gives an empty array when the index does not exist, where operator[] would
        // assert.
        say(QStringLiteral("  record ") + QString::fromUtf8(outLines.value(1)));
        return 1;
    }

    const double wall = duration<double>(wallAfter - wallBefore).count();
    // For instance, 0.05 CPU seconds over a call of 20 s give 0.0025.
    const double cpuPerWall = (cpuAfter - cpuBefore) / wall;
    say(QStringLiteral("call of %1 s, %2 command lines, message \"%3\" decoded by the modem")
            .arg(wall, 0, 'f', 2)
            .arg(port.writes().size())
            .arg(record.value(QStringLiteral("message")).toString()));
    say(QStringLiteral("CPU seconds per wall second of the call: %1 (target below 0.01)")
            .arg(cpuPerWall, 0, 'f', 4));

    // Reaction: reply "OK" sent by the modem to the next line received by
    // the modem, less the sender's deliberate pauses in between.
    QStringList modemLines;
    const std::vector<Gap> gaps = modemGaps(logPath, &modemLines);
    QStringList written;
    for (const auto& w : port.writes())
        written << QString(w.text).remove(u'\r');
    // This must come before the loop below: equal lists are what allows an index from the modem's
    // log to pick a write stamp of the port.
    if (written != modemLines) {
        say(QStringLiteral("the modem's log does not match the lines written"));
        say(QStringLiteral("  written: ") + written.join(u' '));
        say(QStringLiteral("  logged:  ") + modemLines.join(u' '));
        return 1;
    }
    std::vector<double> reactions;
    QString worstPair;
    // Below any accepted reaction, so the first one sets the pair even if it is 0.
    double worst = -1;
    for (const Gap& gap : gaps) {
        // The k-th line the modem received is the k-th line written.
        const auto index = static_cast<size_t>(gap.after);
        // The window runs from writing the answered line to writing the next one, both on the
        // steady clock, and so covers the pauses made between the two.
        const Ms paused =
            pausesBetween(timers.events(), port.writes()[index - 1].at, port.writes()[index].at);
        // A gap of 1002.5 ms at the modem with 1001.0 ms of pauses leaves a reaction of 1.5 ms.
        const double reaction = gap.modemMs - paused.count();
        if (reaction < 0) {
            say(QStringLiteral("a pause longer than the modem's gap: the stamps disagree"));
            return 1;
        }
        reactions.push_back(reaction);
        if (showEach)
            say(QStringLiteral("  %1 -> %2: %3 ms at the modem, %4 ms paused, %5 ms reaction")
                    .arg(modemLines[gap.after - 1], modemLines[gap.after])
                    .arg(gap.modemMs, 0, 'f', 3)
                    .arg(paused.count(), 0, 'f', 3)
                    .arg(reaction, 0, 'f', 3));
        if (reaction > worst) {
            worst = reaction;
            worstPair = modemLines[gap.after - 1] + QStringLiteral(" -> ") + modemLines[gap.after];
        }
    }
    // Has to precede the median and the worst case, which mean nothing without a value.
    if (reactions.empty()) {
        say(QStringLiteral("no reply was followed by a command"));
        return 1;
    }
    say(QStringLiteral("reaction from \"OK\" CR to the next command line, median: %1 ms "
                       "(target below 2 ms; %2 replies)")
            .arg(bench::median(reactions), 0, 'f', 3)
            .arg(reactions.size()));
    say(QStringLiteral("reaction from \"OK\" CR to the next command line, worst: %1 ms "
                       "(target below 20 ms; %2)")
            .arg(worst, 0, 'f', 3)
            .arg(worstPair));

    const std::vector<WaitError> waits = timedWaitErrors(timers.events());
    // max_element on an empty range returns its end, which must not be dereferenced, so the empty
    // case leaves here.
    if (waits.empty()) {
        say(QStringLiteral("no timed wait was seen"));
        return 1;
    }
    // Compared by size and printed with its sign: -4 ms outranks +3 ms and appears as -4.000.
    const auto largest = std::max_element(
        waits.begin(), waits.end(), [](auto a, auto b) { return std::abs(a.ms) < std::abs(b.ms); });
    say(QStringLiteral("largest difference between a timed wait and its length: %1 ms "
                       "(target within 20 ms; wait %2 of %3 timed waits)")
            .arg(largest->ms, 0, 'f', 3)
            .arg(largest->step)
            .arg(waits.size()));
    return 0;
}

// What a device that is not there costs the start of a call: the port's
// failing open, through the same resolver the programs use. The figure a
// modem pool adds when its first device is missing (target: 5 ms).
int missingDeviceFigure()
{
    // Each run repeats choosing, setting up and opening on the same port object; a failed open
    // must therefore leave it fit for another try.
    constexpr int kRuns = 1000;
    QTemporaryDir dir;
    // The folder was created just now and is empty, so no device of this name can exist in it,
    // whatever is plugged into the machine.
    const QString missing = dir.filePath(QStringLiteral("ttyUSB9"));
    SettingsStore store(dir.filePath(QStringLiteral("Pirouna.conf")));
    writePortDevicePath(store, 1, missing);
    TtyModemPort port([&store](qint16 number) { return portDevicePath(store, number); });
    std::vector<double> costs;
    costs.reserve(kRuns);
    for (int i = 0; i < kRuns; ++i) {
        const auto before = Steady::now();
        // The three calls share one try because the figure covers them together. An open that
        // succeeds, or an error with another code, ends the figure, since its time would describe
        // something else.
        try {
            port.setCommPort(1);
            port.setSettings(QStringLiteral("2400,N,8,1"));
            port.open();
            say(QStringLiteral("a missing device opened"));
            return 1;
        } catch (const PortError& error) {
            if (error.code() != kPortInvalid) {
                say(QStringLiteral("a missing device failed with %1").arg(error.code()));
                return 1;
            }
        }
        // Taken after the catch, so throwing and handling the exception are part of the cost.
        costs.push_back(Ms(Steady::now() - before).count());
    }
    say(QStringLiteral("a missing device: choosing and opening it fails (8002) in %1 ms, median "
                       "of %2; worst %3 ms (target below 5 ms)")
            .arg(bench::median(costs), 0, 'f', 4)
            .arg(kRuns)
            .arg(*std::max_element(costs.begin(), costs.end()), 0, 'f', 4));
    return 0;
}

// The port of a pool's call that notes when its first line goes out and
// then fails it, so each run ends at the start of the call.
class FirstLinePort : public TtyModemPort
{
public:
    // The port number is ignored and the function is asked anew at each lookup, so the port
    // follows the pool when it moves on to another device.
    explicit FirstLinePort(std::function<QString()> device)
        : TtyModemPort([device = std::move(device)](qint16) { return device(); })
    {
    }
    void write(const QString&) override
    {
        // Stamped before the throw, so the handling of the failure is not in the figure. The base
        // class's write is never called and nothing reaches the modem.
        firstLine = Steady::now();
        throw PortError(kPortWriteFailed, QString(), QStringLiteral("the figure is taken"));
    }
    Steady::time_point firstLine;
};

// What a modem pool whose first device is missing adds to the start of a
// call: from the pool's start to the first line on the modem, against a
// pool of that modem alone (target: 5 ms).
int poolStartFigure()
{
    // One simulator serves all the runs; it gets no arguments, so fault rules given on the command
    // line do not touch this figure.
    constexpr int kRuns = 200;
    QTemporaryDir dir;
    QProcess sim;
    sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sim.start(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("modemsim")),
              QStringList{});
    if (!sim.waitForReadyRead(int(kStartTimeout.count()))) {
        say(QStringLiteral("modemsim did not start"));
        return 2;
    }
    const QString device = QString::fromLocal8Bit(sim.readLine()).trimmed();
    const QString missing = dir.filePath(QStringLiteral("ttyUSB9"));

    SharedState state;
    EncodeMessage(kMessage, state);
    state.MessageText = kMessage;
    state.CenterDialNumber = QStringLiteral("030-77-161");
    state.DestinationNumber = QStringLiteral("0312345678");
    CallSettings settings;
    settings.portNumber = QStringLiteral("1");
    QtCallTimers timers;
    QtEventPump pump;
    SystemClock clock;
    LoggingView view;
    LoggingBoxes boxes;
    EventLoopWait wait;
    DryRunRecords records; // no call of the figure gets far enough to keep any
    // Builds a new pool, port and call for each run, so neither an open device nor the pool's
    // position carries over. The pool comes before the port, which asks it for the current device,
    // and before the call, which shows its boxes through it.
    const auto startOf = [&](const QStringList& devices) {
        ModemPool pool({devices, milliseconds(0), milliseconds(0)},
                       {boxes, clock, wait, nullptr, {}, {}, {}});
        FirstLinePort port([&pool] { return pool.currentDevice(); });
        SendCall call(
            state, [&settings] { return settings; }, records, port, timers, pump, clock, view,
            pool.callBoxes());
        // Read after the objects are built, so their construction is left out.
        const auto before = Steady::now();
        pool.run(call);
        return Ms(port.firstLine - before).count();
    };
    std::vector<double> alone;
    std::vector<double> second;
    // The two cases alternate, so a slow change in the machine's load reaches both medians alike.
    for (int i = 0; i < kRuns; ++i) {
        alone.push_back(startOf({device}));
        second.push_back(startOf({missing, device}));
    }
    sim.terminate();
    sim.waitForFinished(3000);
    // The simulator's and the call's common costs cancel out: medians of 1.9 ms and 1.6 ms give
    // 0.3 ms added.
    const double added = bench::median(second) - bench::median(alone);
    say(QStringLiteral("a pool whose first device is missing: the first line on the second "
                       "after %1 ms, on it alone after %2 ms (medians of %3): %4 ms added "
                       "(target below 5 ms)")
            .arg(bench::median(second), 0, 'f', 3)
            .arg(bench::median(alone), 0, 'f', 3)
            .arg(kRuns)
            .arg(added, 0, 'f', 3));
    return 0;
}

} // namespace
} // namespace kelvaro

int main(int argc, char* argv[])
{
    // Both probe checks come before the parser, which would reject the probes' arguments, and
    // before the application object, of which a process may hold only one.
    if (kelvaro::bench::isMemoryProbe(argc, argv))
        return kelvaro::bench::runMemoryProbe(argc, argv);
    if (kelvaro::bench::isStartupProbe(argc, argv))
        return kelvaro::bench::runStartupProbe(argc, argv);
    // A store of its own, so the user's settings are never touched. Set
    // before the first store is made: the settings remember their folder.
    QTemporaryDir configHome;
    // Without the folder its path would not be usable as a settings folder, so nothing may run.
    if (!configHome.isValid())
        return 2;
    // Child processes started later inherit both variables and so use the temporary folder as
    // well.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(configHome.filePath(QStringLiteral("data"))));
    QCoreApplication app(argc, argv);
    // As kelvaro-send: the boxes say a port failure's device and reason.
    QLoggingCategory::setFilterRules(QStringLiteral("kelvaro.call.warning=false"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Runs one call of \"アイ１\" through the real serial port, timers and event loop on a "
        "modemsim pseudo-terminal and prints what the sender costs and how promptly and "
        "precisely it keys; then runs kelvaro-send on it and prints the time from its start "
        "to its first AT against a bare QtCore + QtSerialPort program, the fdatasync calls "
        "before it, and what it adds to the call's waits; then what a missing device costs the "
        "start of a call; then what kelvaro-send takes to read inputs of 50 MB; then how long "
        "tonsend takes to show its main window. Arguments after "
        "\"--\" go to modemsim (fault rules, a reply "
        "delay)."));
    parser.addHelpOption();
    const QCommandLineOption each(QStringLiteral("each"),
                                  QStringLiteral("One line per reply, with the pause taken out."));
    parser.addOption(each);
    const QCommandLineOption startupOnly(QStringLiteral("startup-only"),
                                         QStringLiteral("Only the start-up figure."));
    parser.addOption(startupOnly);
    const QCommandLineOption sendOnly(
        QStringLiteral("send-only"),
        QStringLiteral("Only kelvaro-send's figures: its start against a bare QtCore + "
                       "QtSerialPort program, the fdatasync count, shared objects, --version."));
    parser.addOption(sendOnly);
    const QCommandLineOption inputOnly(
        QStringLiteral("input-only"),
        QStringLiteral("Only kelvaro-send on inputs of 50 MB: a mail with a one-line body, one "
                       "with a folded Subject, one of 1,000,000 headers, 50 MB on standard "
                       "input; time, peak memory, and whether it read each to its end."));
    parser.addOption(inputOnly);
    const QCommandLineOption sendProgram(
        QStringLiteral("send-program"),
        QStringLiteral("The kelvaro-send to measure (default: the one beside the benchmark), for "
                       "instance another build's, to compare."),
        QStringLiteral("PATH"));
    parser.addOption(sendProgram);
    const QCommandLineOption sendRuns(QStringLiteral("send-runs"),
                                      QStringLiteral("Runs of each start (default 15)."),
                                      QStringLiteral("N"), QStringLiteral("15"));
    parser.addOption(sendRuns);
    parser.addPositionalArgument(QStringLiteral("modemsim"),
                                 QStringLiteral("After \"--\": arguments for modemsim."),
                                 QStringLiteral("[-- modemsim-arguments...]"));
    // Prints the help or an error about an unknown option and leaves the process by itself in
    // those cases.
    parser.process(app);
    // A path given by the user is made absolute against the current folder; the default is looked
    // up beside the benchmark, wherever it was started from.
    const QString sender =
        parser.isSet(sendProgram)
            ? QFileInfo(parser.value(sendProgram)).absoluteFilePath()
            : QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("kelvaro-send"));
    // Text that is no number converts to 0, so "abc", "0" and "-3" all give one run.
    const int runs = std::max(1, parser.value(sendRuns).toInt());
    constexpr int kInputRuns = 3;
    // If several of the -only options are given, the input figures win over the send figures, and
    // those over the start-up figure.
    if (parser.isSet(inputOnly))
        return kelvaro::bench::measureLargeInputs(sender, kInputRuns);
    if (parser.isSet(sendOnly))
        return kelvaro::bench::measureSendCommand(sender, runs, false,
                                                  parser.positionalArguments());
    if (!parser.isSet(startupOnly)) {
        // A nonzero result is both the reason to stop and the exit code; the later figures are
        // then not taken.
        if (const int call = kelvaro::run(parser.isSet(each), parser.positionalArguments()))
            return call;
        // kelvaro-send's start and overhead, in runs of its own.
        if (const int send = kelvaro::bench::measureSendCommand(sender, runs, true,
                                                                parser.positionalArguments()))
            return send;
        if (const int missing = kelvaro::missingDeviceFigure())
            return missing;
        if (const int pool = kelvaro::poolStartFigure())
            return pool;
        if (const int large = kelvaro::bench::measureLargeInputs(sender, kInputRuns))
            return large;
    }
    // Separate from --send-runs, which has no effect on the start-up figure.
    constexpr int kStartupRuns = 15;
    return kelvaro::bench::printStartupFigure(kStartupRuns) ? 0 : 1;
}
