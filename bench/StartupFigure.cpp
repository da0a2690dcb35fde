// SPDX-License-Identifier: GPL-3.0-or-later
#include "StartupFigure.h"

#include "Median.h"
#include "Say.h"
#include "app/TonsendProgram.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>
#include <vector>

namespace kelvaro::bench {

namespace {

using Steady = std::chrono::steady_clock;

// After this a probe is killed and counted as failed, so a window that does not paint cannot hang
// the benchmark.
constexpr std::chrono::seconds kProbeTimeout{20};

// The probe prints this clock and the parent subtracts its own reading. That works because on
// Linux the steady clock is shared by all processes since boot.
qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Steady::now().time_since_epoch())
        .count();
}

// The first frame of a window: its first paint pass, with the flush that
// follows it in the same pass, is over once the event loop is back.
class FirstFrame : public QObject
{
public:
    // The window becomes the parent and deletes the filter with itself, so callers create it with
    // new and keep no pointer.
    explicit FirstFrame(QWidget& window) : QObject(&window) { window.installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The filter sees the event before the window has painted, so the time is not taken here
        // but in a zero timer, which fires back in the event loop. m_seen keeps later paints from
        // printing a second time.
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            QTimer::singleShot(0, this, [] {
                std::printf("%lld\n", static_cast<long long>(nowNs()));
                // Standard output is a pipe to the parent, where a line would otherwise stay in
                // the buffer.
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        }
        // The event is passed on, so the window still paints.
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_seen = false;
};

int plainWindow(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("日本語のラベル"));
    label.show();
    new FirstFrame(label);
    return app.exec();
}

// User plus system time of the children already waited for. It is a running total, so a caller
// takes the difference around one child.
double childCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

struct Run
{
    double wallMs = -1; // exec to first frame; negative when the probe failed
    double cpuMs = -1;  // processor time of the whole probe, its exit included
};

// Runs this executable again as a probe and turns its printed time into a figure. A late, failing
// or unreadable probe gives the default Run, whose negative wallMs callers test for.
Run probe(const QString& window, const QString& configHome)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    env.insert(QStringLiteral("XDG_DATA_HOME"), configHome + QStringLiteral("/data"));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const double cpuBefore = childCpuMs();
    // Taken just before the start, so loading the executable counts.
    const qint64 started = nowNs();
    process.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--startup-probe"), window});
    if (!process.waitForFinished(int(std::chrono::milliseconds(kProbeTimeout).count())) ||
        process.exitCode() != 0) {
        // Also reached when the probe ended by itself with an error; the kill then has nothing to
        // do.
        process.kill();
        process.waitForFinished();
        return {};
    }
    bool ok = false;
    const qint64 frame = process.readAllStandardOutput().trimmed().toLongLong(&ok);
    if (!ok)
        return {};
    // Nanoseconds to milliseconds: 150000000 gives 150. The processor time is complete because the
    // child has been waited for.
    return {(frame - started) / 1e6, childCpuMs() - cpuBefore};
}

} // namespace

bool isStartupProbe(int argc, char* argv[])
{
    // The count is tested first, so argv[2] is there when runStartupProbe reads it.
    return argc >= 3 && std::strcmp(argv[1], "--startup-probe") == 0;
}

int runStartupProbe(int argc, char* argv[])
{
    // The window sees the command line a user would type: the program alone.
    const bool plain = std::strcmp(argv[2], "plain") == 0;
    // Hides the probe's two arguments from the application.
    argc = 1;
    if (plain)
        return plainWindow(argc, argv);
    return runTonsend(argc, argv, [](QWidget& window) { new FirstFrame(window); });
}

bool printStartupFigure(int runs)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        say(QStringLiteral("start-up: no display, not measured (run it under xvfb-run)"));
        return false;
    }
    // One folder for all probes: the settings written by the first start are there for the later
    // ones.
    QTemporaryDir configHome;
    // The first start writes the first-run settings; the figure is of the
    // starts after it. One plain window warms what the system caches.
    if (probe(QStringLiteral("tonsend"), configHome.path()).wallMs < 0 ||
        probe(QStringLiteral("plain"), configHome.path()).wallMs < 0) {
        say(QStringLiteral("start-up: the probe did not show its window"));
        return false;
    }
    std::vector<double> tonsendWall, plainWall, tonsendCpu, plainCpu;
    // The two windows take turns, so changing load on the machine touches both medians.
    for (int i = 0; i < runs; ++i) {
        const Run t = probe(QStringLiteral("tonsend"), configHome.path());
        const Run p = probe(QStringLiteral("plain"), configHome.path());
        if (t.wallMs < 0 || p.wallMs < 0) {
            say(QStringLiteral("start-up: a probe failed"));
            return false;
        }
        tonsendWall.push_back(t.wallMs);
        plainWall.push_back(p.wallMs);
        tonsendCpu.push_back(t.cpuMs);
        plainCpu.push_back(p.cpuMs);
    }
    const double t = median(tonsendWall);
    const double p = median(plainWall);
    say(QStringLiteral("start-up, exec to first frame, median of %1: main window %2 ms, a "
                       "plain Qt window with one Japanese label %3 ms: %4 times (target at "
                       "most 1.3)")
            .arg(runs)
            .arg(t, 0, 'f', 1)
            .arg(p, 0, 'f', 1)
            .arg(t / p, 0, 'f', 2));
    // Less swayed by other work on the machine than the wall clock.
    const double tc = median(tonsendCpu);
    const double pc = median(plainCpu);
    say(QStringLiteral("start-up, processor time of a start and exit, median: main window %1 "
                       "ms, plain window %2 ms: %3 times")
            .arg(tc, 0, 'f', 1)
            .arg(pc, 0, 'f', 1)
            .arg(tc / pc, 0, 'f', 2));
    return true;
}

} // namespace kelvaro::bench
