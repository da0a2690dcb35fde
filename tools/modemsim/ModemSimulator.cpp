// SPDX-License-Identifier: GPL-3.0-or-later
#include "modemsim/ModemSimulator.h"

#include "modemsim/CallDecoder.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <poll.h>
#include <sys/signalfd.h>
#include <sysexits.h>
#include <unistd.h>

namespace kelvaro::modemsim {

namespace {

using namespace std::chrono_literals;

// Without a peer the master cannot wake us; the inotify watch does. This
// slow recheck only covers an opening the watch could not see.
constexpr std::chrono::milliseconds kIdleRecheck{500};

// Flushed each time, since stdout into a pipe is buffered and a waiting reader would not see the
// line.
void printOut(const QByteArray& bytes)
{
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

} // namespace

// m_session is built from m_options, not from the moved-from parameter, so m_options must stay
// declared before it.
ModemSimulator::ModemSimulator(SimOptions options)
    : m_options(std::move(options)), m_session(m_options)
{
}

int ModemSimulator::setUp()
{
    QString error;
    sigset_t mask;
    sigemptyset(&mask);
    sigaddset(&mask, SIGTERM);
    sigaddset(&mask, SIGINT);
    sigaddset(&mask, SIGHUP);
    // signalfd only delivers blocked signals. Unblocked, SIGTERM would kill the process before the
    // destructors could remove the link.
    sigprocmask(SIG_BLOCK, &mask, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    m_signals = ::signalfd(-1, &mask, SFD_CLOEXEC | SFD_NONBLOCK);

    if (!m_options.logFile.isEmpty() && !m_log.open(m_options.logFile, &error)) {
        std::fprintf(stderr, "modemsim: %s\n", qPrintable(error));
        return EX_CANTCREAT;
    }
    if (!m_options.recordFile.isEmpty()) {
        m_records.setFileName(m_options.recordFile);
        if (!m_records.open(QIODevice::WriteOnly | QIODevice::Append)) {
            std::fprintf(stderr, "modemsim: cannot open record file %s: %s\n",
                         qPrintable(m_options.recordFile), qPrintable(m_records.errorString()));
            return EX_CANTCREAT;
        }
    }
    if (!m_pty.open(&error)) {
        std::fprintf(stderr, "modemsim: %s\n", qPrintable(error));
        return EX_OSERR;
    }
    if (!m_options.link.isEmpty() && !m_pty.makeLink(m_options.link, &error)) {
        std::fprintf(stderr, "modemsim: %s\n", qPrintable(error));
        return EX_CANTCREAT;
    }
    m_log.note(QStringLiteral("device %1").arg(m_pty.slavePath()));
    // Printed last, so whoever reads the path finds the device open and the link in place.
    printOut(m_pty.slavePath().toLocal8Bit() + '\n');
    return EX_OK;
}

// Each pass waits for a signal, the port or the next due output, then reads, sends what is due and
// answers commands. Returns the setUp() status if that fails, otherwise 0.
int ModemSimulator::run()
{
    if (const int status = setUp(); status != EX_OK)
        return status;
    while (m_running) {
        pollfd fds[2] = {{m_signals, POLLIN, 0},
                         {m_peer ? m_pty.masterFd() : m_pty.watchFd(), POLLIN, 0}};
        if (::poll(fds, 2, pollTimeoutMs()) < 0 && errno != EINTR)
            break;
        if (fds[0].revents & POLLIN) {
            m_log.note(QStringLiteral("stopped by a signal"));
            endCall(QStringLiteral("stopped"));
            break;
        }
        if (!m_peer) {
            // Drained before the check: an opening that comes after the check leaves a new event
            // and wakes the poll.
            m_pty.drainWatch();
            if (m_pty.peerPresent()) {
                peerArrived();
            } else {
                QByteArray leftOver;
                // A peer may have opened, written and closed between two passes; its bytes are
                // taken out here so that they do not reach the next peer's session.
                m_pty.readAvailable(leftOver);
                if (!leftOver.isEmpty())
                    m_log.note(QStringLiteral("dropped input of a peer already gone: ") +
                               TrafficLog::visible(leftOver));
                continue;
            }
        }
        // A peer that writes a command and closes at once still gets it processed, because its
        // absence is acted on only after processInput().
        const bool present = m_pty.readAvailable(m_input);
        // Goes before processInput(), as sending the end of a reply clears m_busy and lets waiting
        // commands be read.
        sendDue(false);
        processInput();
        if (!present && m_running)
            peerLeft();
    }
    // When the run ends with a peer still there, replies not yet due go out at once instead of
    // being lost.
    if (m_peer)
        sendDue(true);
    return 0;
}

int ModemSimulator::pollTimeoutMs() const
{
    if (!m_peer)
        return static_cast<int>(kIdleRecheck.count());
    if (m_queue.empty())
        return -1;
    // Rounded up, so 0.4 ms left waits 1 ms instead of spinning on 0. Overdue times become 0,
    // because a negative timeout makes poll wait without end.
    const auto wait =
        std::chrono::ceil<std::chrono::milliseconds>(m_queue.front().at - Clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, wait.count()));
}

void ModemSimulator::peerArrived()
{
    m_peer = true;
    m_session.deviceOpened();
    m_input.clear();
    m_log.note(QStringLiteral("device opened"));
}

void ModemSimulator::peerLeft()
{
    m_log.note(QStringLiteral("device closed: hang-up"));
    m_peer = false;
    m_busy = false;
    m_queue.clear();
    m_input.clear();
    // May reach the --calls limit and clear m_running, which is why that is tested again below.
    endCall(QStringLiteral("hang-up"));
    m_pty.discardUnread();
    // discardUnread() opens the slave itself and so causes watch events. Draining them can also
    // swallow a new peer's opening, hence the check that follows.
    m_pty.drainWatch();
    if (m_running && m_pty.peerPresent())
        peerArrived();
}

void ModemSimulator::processInput()
{
    // Each take() consumes at least one byte, so the loop ends. Lines sent ahead stay in m_input
    // while a reply is under way.
    while (m_running && m_peer && !m_busy && !m_input.isEmpty())
        carryOut(m_session.take(m_input));
}

void ModemSimulator::carryOut(ModemAnswer answer)
{
    if (!answer.echo.isEmpty())
        m_pty.write(answer.echo);
    if (answer.line)
        m_log.received(*answer.line);
    for (const QString& note : answer.notes)
        m_log.note(note);
    // The master is closed before the record is published, and m_peer is cleared so that run()
    // sends nothing more.
    if (answer.vanish) {
        m_pty.vanish();
        m_peer = false;
        m_running = false;
        if (answer.record)
            publish(*answer.record);
        return;
    }
    const auto now = Clock::now();
    for (TimedOutput& out : answer.outputs) {
        m_busy = m_busy || out.endsReply;
        schedule(now + out.after, std::move(out.bytes), out.endsReply);
    }
    // Published before anything is sent, so a peer that has read the reply to ATH can already find
    // the record.
    if (answer.record)
        publish(*answer.record);
    sendDue(false);
}

void ModemSimulator::schedule(Clock::time_point at, QByteArray bytes, bool endsReply)
{
    // Outputs due at the same time keep their order. A late OK from an earlier reply may still be
    // queued, so a new output can belong in front of it.
    const auto place =
        std::upper_bound(m_queue.begin(), m_queue.end(), at,
                         [](Clock::time_point t, const Output& o) { return t < o.at; });
    m_queue.insert(place, Output{at, std::move(bytes), endsReply});
}

void ModemSimulator::sendDue(bool everything)
{
    const auto now = Clock::now();
    while (!m_queue.empty() && (everything || m_queue.front().at <= now)) {
        const Output out = m_queue.front();
        m_queue.erase(m_queue.begin());
        // Logged first, so whatever the peer has seen is already in the log.
        m_log.sent(out.bytes);
        m_pty.write(out.bytes);
        if (out.endsReply)
            m_busy = false;
    }
}

void ModemSimulator::endCall(const QString& ended)
{
    if (const auto record = m_session.endCall(ended))
        publish(*record);
}

void ModemSimulator::publish(const CallRecord& record)
{
    const QByteArray json = record.toJsonLine();
    printOut(json);
    if (m_records.isOpen()) {
        m_records.write(json);
        m_records.flush();
    }
    m_log.note(
        QStringLiteral("call %1 ended (%2): %3").arg(record.call).arg(record.ended, record.result));
    // Calls are numbered from 1, so --calls 2 stops after the second record; 0 means no limit. The
    // loop only ends at its next check, which leaves run() time to send the last reply.
    if (m_options.calls > 0 && record.call >= m_options.calls)
        m_running = false;
}

} // namespace kelvaro::modemsim
