// SPDX-License-Identifier: GPL-3.0-or-later
#include "modemsim/ModemSession.h"

#include "modemsim/CallDecoder.h"
#include "modemsim/TrafficLog.h"

#include <algorithm>

namespace kelvaro::modemsim {

namespace {

// Works out the modem's answers without touching a device or a clock: bytes go in, and echo, timed
// outputs, notes and call records come out. take() feeds input to the line reader and stops after
// one command line; answer() finds the fault rules that fire, runs the line unless a rule replaces
// the reply, and lays out the outputs. Dials collect in m_dials until endCall() turns them into a
// record. deviceOpened() resets the settings and the half-read line, while the command and call
// counts go on.
const QByteArray kGarbage("\r\n\x7f~ok{\x01\xfe\xff}ERR\r\n");
// A flood is noise in 1 KiB bursts, 100 a second (far more than 2400 bit/s carries).
constexpr std::chrono::milliseconds kFloodInterval{10};
constexpr qsizetype kFloodBurst = 1024;

// The reply as a sender reads it: its lines without CR and LF, joined by a space.
QString replyText(const QByteArray& reply)
{
    // The empty pieces around CR and LF are skipped, so "\r\nOK\r\n" becomes just "OK".
    QStringList lines;
    for (const QByteArray& piece : reply.split('\n')) {
        for (const QByteArray& line : piece.split('\r')) {
            if (!line.isEmpty())
                lines += TrafficLog::visible(line);
        }
    }
    return lines.join(u' ');
}

} // namespace

ModemSession::ModemSession(const SimOptions& options)
    : m_faults(options.faults), m_dialPerDigit(options.dialPerDigit),
      m_replyDelay(options.replyDelay), m_vanishAfter(options.vanishAfter)
{
}

// m_dials is not cleared here: a call still open must go through endCall() first, or its dials
// would join the next peer's call.
void ModemSession::deviceOpened()
{
    m_modem.reset();
    m_reader.clear();
}

ModemAnswer ModemSession::take(QByteArray& input)
{
    ModemAnswer result;
    qsizetype used = 0;
    while (used < input.size()) {
        const char c = input.at(used++);
        // Echo is decided before the byte is parsed, so an ATE0 line is still echoed up to and
        // including its CR.
        if (m_modem.echo())
            result.echo += c;
        const std::optional<CommandLine> line = m_reader.take(c);
        if (line && !QString::fromLatin1(line->text).trimmed().isEmpty()) {
            answer(*line, result);
            break;
        }
    }
    input.remove(0, used);
    return result;
}

void ModemSession::answer(const CommandLine& raw, ModemAnswer& result)
{
    const QString line = QString::fromLatin1(raw.text).trimmed();
    result.line = raw.text + '\r';
    ++m_commandCount;
    // A limit of 0 never matches. This comes before the fault rules and the interpreter, so the
    // line is neither answered nor carried out.
    if (m_vanishAfter > 0 && m_commandCount == m_vanishAfter) {
        result.notes += QStringLiteral("device vanishes");
        result.vanish = true;
        m_lastCommand = line;
        m_lastReply.clear();
        result.record = endCall(QStringLiteral("vanished"));
        return;
    }

    const FaultRule* replacing = nullptr;
    const FaultRule* split = nullptr;
    std::vector<const FaultRule*> late;
    std::chrono::milliseconds delay = m_replyDelay;
    // There is no early exit, because @N counts the matches of each rule. The first replacing rule
    // wins, the last split wins, delays add up and each late rule sends its own OK.
    for (FaultRule& rule : m_faults) {
        if (!rule.fires(line))
            continue;
        result.notes += QStringLiteral("fault %1").arg(rule.text());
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

    m_lastCommand = line;
    QByteArray reply;
    QString ended;
    if (replacing && replacing->action() == FaultRule::Action::Flood) {
        // The modem stays busy until the flood is over; then the next command is read.
        const QByteArray burst =
            kGarbage.repeated(kFloodBurst / kGarbage.size() + 1).left(kFloodBurst);
        // A pause of 1000 ms gives 100 bursts, the last at delay + 990 ms; a pause under 10 ms
        // still gives one.
        const auto bursts = std::max<long long>(1, replacing->pause() / kFloodInterval);
        for (long long i = 0; i < bursts; ++i)
            result.outputs.push_back({delay + i * kFloodInterval, burst, i + 1 == bursts});
        m_lastReply = QStringLiteral("(%1 bytes of line noise)").arg(bursts * kFloodBurst);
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
    } else if (raw.overflow) {
        result.notes +=
            QStringLiteral("line longer than %1 characters").arg(CommandLineReader::kMaxLength);
        reply = m_modem.frame(CommandOutcome::Reply::Error);
    } else {
        const CommandOutcome outcome = m_modem.interpret(line);
        for (const QString& info : outcome.infoLines)
            reply += m_modem.frameInfo(info);
        // Framed after interpret(), so a line that changes V or Q is answered in the new form.
        reply += m_modem.frame(outcome.reply);
        delay += outcome.dialCharacters * m_dialPerDigit;
        if (outcome.dial) {
            m_dials.push_back(*outcome.dial);
            if (!outcome.dial->staysInCommandMode)
                ended = QStringLiteral("no carrier");
        }
        if (outcome.hangUp)
            ended = outcome.reset ? QStringLiteral("ATZ") : QStringLiteral("ATH");
    }

    if (!result.outputs.empty()) {
        // The flood has said what it had to say.
    } else if (!reply.isEmpty()) {
        m_lastReply = replyText(reply);
        // "\r\nOK\r\n" goes out as "\r\nOK" and, after the pause, "\r\n"; only the second part
        // ends the reply. A reply without a final CR LF, such as "0\r", goes out whole.
        if (split && reply.size() > 2 && reply.endsWith("\r\n")) {
            result.outputs.push_back({delay, reply.chopped(2), false});
            result.outputs.push_back({delay + split->pause(), QByteArrayLiteral("\r\n"), true});
        } else {
            result.outputs.push_back({delay, reply, true});
        }
        // Late OKs count from the end of the reply: a 50 ms split and a 200 ms late rule give
        // delay + 250 ms. They do not end the reply, so the next command may be read before they
        // arrive.
        const std::chrono::milliseconds replied = result.outputs.back().after;
        for (const FaultRule* rule : late)
            result.outputs.push_back(
                {replied + rule->pause(), QByteArrayLiteral("\r\nOK\r\n"), false});
    } else {
        m_lastReply.clear();
    }
    std::stable_sort(result.outputs.begin(), result.outputs.end(),
                     [](const TimedOutput& a, const TimedOutput& b) { return a.after < b.after; });
    // Comes last because endCall() copies m_lastCommand and m_lastReply into the record.
    if (!ended.isEmpty())
        result.record = endCall(ended);
}

std::optional<CallRecord> ModemSession::endCall(const QString& ended)
{
    // Without a dial no call number is used up, and a second endCall() for the same call returns
    // nothing.
    if (m_dials.empty())
        return std::nullopt;
    CallRecord record = CallDecoder::decode(m_dials);
    m_dials.clear();
    record.call = ++m_callCount;
    record.ended = ended;
    record.lastCommand = m_lastCommand;
    record.lastReply = m_lastReply;
    return record;
}

} // namespace kelvaro::modemsim
