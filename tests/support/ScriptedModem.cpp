// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/ScriptedModem.h"

#include "call/PortError.h"
#include "call/PortErrorCodes.h"
#include "call/VirtualClock.h"

namespace kelvaro::test {

// Plays a modem on virtual time. write() logs the line, looks up its reply and schedules the
// pieces on the clock; they gather in m_input until readAll() takes them. Failures set beforehand
// come out as PortError from setCommPort(), open() or, through checkUsable(), the operations on an
// open port.
Reply Reply::flood(const QString& chunk, qint64 periodMs, qint64 untilMs)
{
    Reply reply;
    // periodMs must be above zero for t to reach untilMs. With 50 and 200 the chunk comes at 50,
    // 100, 150 and 200 ms.
    for (qint64 t = periodMs; t <= untilMs; t += periodMs)
        reply.pieces.append({t, chunk});
    return reply;
}

ScriptedModem::ScriptedModem(VirtualClock& clock) : m_clock(clock) {}

void ScriptedModem::on(const QString& line, const Reply& reply, int times)
{
    m_rules.append({line, reply, times});
}

void ScriptedModem::afterLine(int n, std::function<void()> action)
{
    m_afterLine.append({n, std::move(action)});
}

void ScriptedModem::setCommPort(qint16 number)
{
    if (m_chooseFailure != 0)
        throw PortError(m_chooseFailure, QString(), QStringLiteral("scripted failure"));
    m_commPort = number;
}

void ScriptedModem::setSettings(const QString& settings)
{
    m_settings = settings;
}

void ScriptedModem::open()
{
    if (m_open)
        throw PortError(kPortInUse, QString(), QStringLiteral("already open"));
    if (!m_openFailures.isEmpty()) {
        // Copied, since the entry may be removed before the throw. With times 2 the first two
        // openings throw and the third gets past this entry.
        const OpenFailure failure = m_openFailures.first();
        if (--m_openFailures.first().times <= 0)
            m_openFailures.removeFirst();
        throw PortError(failure.code, failure.device, failure.reason, failure.hint);
    }
    m_open = true;
    ++m_opens;
    m_input.clear();
}

void ScriptedModem::close()
{
    if (!m_open)
        return;
    m_open = false;
    ++m_closes;
    // Pieces still on the clock carry the old number, so a reopened port does not receive the tail
    // of an earlier session.
    ++m_generation;
    m_input.clear();
}

void ScriptedModem::vanishAt(qint64 elapsedMs, const QString& device, const QString& reason)
{
    m_clock.at(elapsedMs, [this, device, reason] {
        m_vanished = true;
        m_lostDevice = device;
        m_lostReason = reason;
    });
}

void ScriptedModem::checkUsable()
{
    if (!m_open) {
        ++m_whileClosed;
        throw PortError(kPortNotOpen, QString(), QStringLiteral("port not open"));
    }
    if (m_vanished) {
        ++m_afterVanishing;
        throw PortError(kPortDeviceLost, m_lostDevice, m_lostReason);
    }
}

void ScriptedModem::checkDevice()
{
    // On a closed port this returns quietly and is not counted as an operation while closed.
    if (m_open)
        checkUsable();
}

void ScriptedModem::discardInput()
{
    checkUsable();
    m_input.clear();
}

QString ScriptedModem::readAll()
{
    checkUsable();
    return std::exchange(m_input, QString());
}

const Reply& ScriptedModem::replyFor(const QString& line)
{
    // Newest first, so a later on() overrides an earlier one; once its times run out, the older
    // rule applies again.
    for (qsizetype i = m_rules.size() - 1; i >= 0; --i) {
        Rule& rule = m_rules[i];
        if (rule.times == 0)
            continue;
        // A rule "ATDT*" takes any line starting with ATDT, and "*" alone takes every line.
        const bool matches =
            rule.line.endsWith(u'*') ? line.startsWith(rule.line.chopped(1)) : line == rule.line;
        if (!matches)
            continue;
        if (rule.times > 0)
            --rule.times;
        return rule.reply;
    }
    return m_default;
}

void ScriptedModem::write(const QString& text)
{
    checkUsable();
    m_writes.append(text);
    m_writeTimes.append(m_clock.elapsed());
    const int count = static_cast<int>(m_writes.size());

    QString line = text;
    if (line.endsWith(u'\r'))
        line.chop(1);
    const quint64 generation = m_generation;
    for (const ReplyPiece& piece : replyFor(line).pieces) {
        const QString chunk = piece.text;
        m_clock.after(piece.delayMs, [this, generation, chunk] {
            if (m_open && m_generation == generation && !m_vanished)
                m_input += chunk;
        });
    }
    for (const auto& [n, action] : m_afterLine)
        if (n == count)
            m_clock.after(0, action);
    // The write that reaches the count still succeeds; the loss takes effect when the clock runs
    // this action, and pieces due after that are dropped.
    if (m_vanishAfter >= 0 && count >= m_vanishAfter)
        m_clock.after(0, [this] { m_vanished = true; });
}

QStringList ScriptedModem::lines() const
{
    QStringList result;
    for (QString w : m_writes) {
        if (w.endsWith(u'\r'))
            w.chop(1);
        result.append(w);
    }
    return result;
}

} // namespace kelvaro::test
