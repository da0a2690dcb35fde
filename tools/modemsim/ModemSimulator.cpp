// SPDX-License-Identifier: GPL-3.0-or-later
#include "modemsim/ModemSimulator.h"

#include "modemsim/CallDecoder.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace kelvaro::modemsim {

namespace {

using namespace std::chrono_literals;

// Without a peer the master cannot wake us; the inotify watch does. This
// slow recheck only covers an opening the watch could not see.
constexpr std::chrono::milliseconds kIdleRecheck{500};
constexpr qsizetype kMaxLineLength = 255;
const QByteArray kGarbage("\r\n\x7f~ok{\x01\xfe\xff}ERR\r\n");
// A flood is noise in 1 KiB bursts, 100 a second (far more than 2400 bit/s carries).
constexpr std::chrono::milliseconds kFloodInterval{10};
constexpr qsizetype kFloodBurst = 1024;
constexpr qsizetype kLoggedBytes = 64;

void printOut(const QByteArray& bytes)
{
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

} // namespace

ModemSimulator::ModemSimulator(SimOptions options) : m_options(std::move(options)) {}

bool ModemSimulator::setUp()
{
    QString error;
    sigset_t mask;
    sigemptyset(&mask);
    sigaddset(&mask, SIGTERM);
    sigaddset(&mask, SIGINT);
    sigaddset(&mask, SIGHUP);
    sigprocmask(SIG_BLOCK, &mask, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    m_signals = ::signalfd(-1, &mask, SFD_CLOEXEC | SFD_NONBLOCK);

    if (!m_options.logFile.isEmpty() && !m_log.open(m_options.logFile, &error)) {
        std::fprintf(stderr, "modemsim: %s\n", qPrintable(error));
        return false;
    }
    if (!m_options.recordFile.isEmpty()) {
        m_records.setFileName(m_options.recordFile);
        if (!m_records.open(QIODevice::WriteOnly | QIODevice::Append)) {
            std::fprintf(stderr, "modemsim: cannot open record file %s: %s\n",
                         qPrintable(m_options.recordFile), qPrintable(m_records.errorString()));
            return false;
        }
    }
    if (!m_pty.open(&error) ||
        (!m_options.link.isEmpty() && !m_pty.makeLink(m_options.link, &error))) {
        std::fprintf(stderr, "modemsim: %s\n", qPrintable(error));
        return false;
    }
    m_log.note(QStringLiteral("device %1").arg(m_pty.slavePath()));
    printOut(m_pty.slavePath().toLocal8Bit() + '\n');
    return true;
}

int ModemSimulator::run()
{
    if (!setUp())
        return 1;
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
            m_pty.drainWatch();
            if (m_pty.peerPresent()) {
                peerArrived();
            } else {
                QByteArray leftOver;
                m_pty.readAvailable(leftOver);
                if (!leftOver.isEmpty())
                    m_log.note(QStringLiteral("dropped input of a peer already gone: ") +
                               TrafficLog::visible(leftOver));
                continue;
            }
        }
        const bool present = m_pty.readAvailable(m_input);
        sendDue(false);
        processInput();
        if (!present && m_running)
            peerLeft();
    }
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
    const auto wait =
        std::chrono::ceil<std::chrono::milliseconds>(m_queue.front().at - Clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, wait.count()));
}

void ModemSimulator::peerArrived()
{
    m_peer = true;
    m_modem.reset();
    m_input.clear();
    m_line.clear();
    m_lineOverflow = false;
    m_log.note(QStringLiteral("device opened"));
}

void ModemSimulator::peerLeft()
{
    m_log.note(QStringLiteral("device closed: hang-up"));
    m_peer = false;
    m_busy = false;
    m_queue.clear();
    m_input.clear();
    m_line.clear();
    m_lineOverflow = false;
    endCall(QStringLiteral("hang-up"));
    m_pty.discardUnread();
    m_pty.drainWatch();
    if (m_running && m_pty.peerPresent())
        peerArrived();
}

void ModemSimulator::processInput()
{
    QByteArray echo;
    qsizetype used = 0;
    while (m_running && m_peer && !m_busy && used < m_input.size()) {
        const char c = m_input.at(used++);
        if (m_modem.echo())
            echo += c;
        if (c == '\r') {
            if (!echo.isEmpty()) {
                m_pty.write(echo);
                echo.clear();
            }
            const QByteArray line = m_line;
            const bool overflow = m_lineOverflow;
            m_line.clear();
            m_lineOverflow = false;
            handleLine(line, overflow);
        } else if (c == '\b' || c == '\x7f') {
            m_line.chop(1);
        } else if (c != '\n') {
            if (m_line.size() < kMaxLineLength)
                m_line += c;
            else
                m_lineOverflow = true;
        }
    }
    m_input.remove(0, used);
    if (!echo.isEmpty() && m_peer)
        m_pty.write(echo);
}

void ModemSimulator::handleLine(const QByteArray& raw, bool overflow)
{
    const QString line = QString::fromLatin1(raw).trimmed();
    if (line.isEmpty())
        return;
    m_log.received(raw + '\r');
    ++m_commandCount;
    if (m_options.vanishAfter > 0 && m_commandCount == m_options.vanishAfter) {
        m_log.note(QStringLiteral("device vanishes"));
        m_pty.vanish();
        m_peer = false;
        endCall(QStringLiteral("vanished"));
        m_running = false;
        return;
    }

    const FaultRule* replacing = nullptr;
    const FaultRule* split = nullptr;
    std::vector<const FaultRule*> late;
    std::chrono::milliseconds delay = m_options.replyDelay;
    for (FaultRule& rule : m_options.faults) {
        if (!rule.fires(line))
            continue;
        m_log.note(QStringLiteral("fault %1").arg(rule.text()));
        switch (rule.action()) {
        case FaultRule::Action::SplitOk:
            split = &rule;
            break;
        case FaultRule::Action::LateOk:
            late.push_back(&rule);
            break;
        case FaultRule::Action::Delay:
            delay += rule.pause();
            break;
        default:
            if (!replacing)
                replacing = &rule;
        }
    }

    QByteArray reply;
    QString ended;
    if (replacing && replacing->action() == FaultRule::Action::Flood) {
        // The modem stays busy until the flood is over; then the next command is read.
        const QByteArray burst =
            kGarbage.repeated(kFloodBurst / kGarbage.size() + 1).left(kFloodBurst);
        const auto start = Clock::now() + delay;
        const auto bursts = std::max<long long>(1, replacing->pause() / kFloodInterval);
        for (long long i = 0; i < bursts; ++i)
            schedule(start + i * kFloodInterval, burst, i + 1 == bursts);
        m_busy = true;
    } else if (replacing) {
        switch (replacing->action()) {
        case FaultRule::Action::Error:
            reply = m_modem.frame(CommandOutcome::Reply::Error);
            break;
        case FaultRule::Action::NoCarrier:
            reply = m_modem.frame(CommandOutcome::Reply::NoCarrier);
            break;
        case FaultRule::Action::Garbage:
            reply = kGarbage;
            break;
        default:
            break;
        }
    } else if (overflow) {
        m_log.note(QStringLiteral("line longer than %1 characters").arg(kMaxLineLength));
        reply = m_modem.frame(CommandOutcome::Reply::Error);
    } else {
        const CommandOutcome outcome = m_modem.interpret(line);
        for (const QString& info : outcome.infoLines)
            reply += m_modem.frameInfo(info);
        reply += m_modem.frame(outcome.reply);
        delay += outcome.dialCharacters * m_options.dialPerDigit;
        if (outcome.dial) {
            m_dials.push_back(*outcome.dial);
            if (!outcome.dial->staysInCommandMode)
                ended = QStringLiteral("no carrier");
        }
        if (outcome.hangUp)
            ended =
                line.mid(2, 1).toUpper() == u'Z' ? QStringLiteral("ATZ") : QStringLiteral("ATH");
    }

    if (!reply.isEmpty()) {
        auto at = Clock::now() + delay;
        if (split && reply.size() > 2 && reply.endsWith("\r\n")) {
            schedule(at, reply.chopped(2), false);
            at += split->pause();
            schedule(at, QByteArrayLiteral("\r\n"), true);
        } else {
            schedule(at, reply, true);
        }
        for (const FaultRule* rule : late)
            schedule(at + rule->pause(), QByteArrayLiteral("\r\nOK\r\n"), false);
        m_busy = true;
    }
    if (!ended.isEmpty())
        endCall(ended);
    sendDue(false);
}

void ModemSimulator::schedule(Clock::time_point at, QByteArray bytes, bool endsReply)
{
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
        m_log.sent(out.bytes.size() <= kLoggedBytes
                       ? out.bytes
                       : out.bytes.left(kLoggedBytes) + "... (" +
                             QByteArray::number(out.bytes.size()) + " bytes)");
        m_pty.write(out.bytes);
        if (out.endsReply)
            m_busy = false;
    }
}

void ModemSimulator::endCall(const QString& ended)
{
    if (m_dials.empty())
        return;
    CallRecord record = CallDecoder::decode(m_dials);
    m_dials.clear();
    record.call = ++m_callCount;
    record.ended = ended;
    const QByteArray json = record.toJsonLine();
    printOut(json);
    if (m_records.isOpen()) {
        m_records.write(json);
        m_records.flush();
    }
    m_log.note(QStringLiteral("call %1 ended (%2): %3").arg(record.call).arg(ended, record.result));
    if (m_options.calls > 0 && m_callCount >= m_options.calls)
        m_running = false;
}

} // namespace kelvaro::modemsim
