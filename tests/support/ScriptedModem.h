// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "call/ModemPort.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace kelvaro {
class VirtualClock;
}

namespace kelvaro::test {

// One piece of a reply: text that arrives a delay after the command line.
struct ReplyPiece
{
    qint64 delayMs;
    QString text;
};

// What the modem sends back for one command line.
struct Reply
{
    QList<ReplyPiece> pieces;

    // "OK" framed as a modem frames it.
    static Reply ok(qint64 delayMs = 20) { return {{{delayMs, QStringLiteral("\r\nOK\r\n")}}}; }
    static Reply text(const QString& text, qint64 delayMs = 20) { return {{{delayMs, text}}}; }
    static Reply silence() { return {}; }
    // "OK" first, its carriage return in a later read.
    static Reply splitOk(qint64 okDelayMs, qint64 crDelayMs)
    {
        return {{{okDelayMs, QStringLiteral("\r\nOK")}, {crDelayMs, QStringLiteral("\r\n")}}};
    }
    // The same chunk again and again, every periodMs until untilMs.
    static Reply flood(const QString& chunk, qint64 periodMs, qint64 untilMs);
    Reply then(qint64 delayMs, const QString& text) const
    {
        Reply more = *this;
        more.pieces.append({delayMs, text});
        return more;
    }
};

// A modem played by rules, on virtual time: each command line written is
// answered by the newest rule that matches it (an exact line, or a prefix
// ending in "*"), else by "OK". Records every line and the port's state.
class ScriptedModem : public ModemPort
{
public:
    explicit ScriptedModem(VirtualClock& clock);

    // Lines are given without their carriage return. times < 0: for good.
    void on(const QString& line, const Reply& reply, int times = -1);
    // Answer for lines no rule matches (default: "OK" after 20 ms).
    void setDefault(const Reply& reply) { m_default = reply; }
    // The next `times` openings fail with the code, naming the device, the
    // system's reason and a hint when given.
    void failOpen(int code, int times = 1, const QString& device = QString(),
                  const QString& reason = QString(), const QString& hint = QString())
    {
        m_openFailures.append({code, times, device, reason, hint});
    }
    // Choosing the port fails with the code.
    void failChoose(int code) { m_chooseFailure = code; }
    // After the n-th line the device goes away: every later operation but
    // close() fails with the lost-device code.
    void vanishAfter(int lines) { m_vanishAfter = lines; }
    // The device goes away at a virtual time, whatever the call is doing;
    // later operations fail naming the device and reason when given.
    void vanishAt(qint64 elapsedMs, const QString& device = QString(),
                  const QString& reason = QString());
    // Operations tried on the port once the device had gone away.
    int operationsAfterVanishing() const { return m_afterVanishing; }
    // Runs once the n-th line (1-based) has been written, inside the next
    // yield, as a click would.
    void afterLine(int n, std::function<void()> action);

    // ModemPort
    void setCommPort(qint16 number) override;
    void setSettings(const QString& settings) override;
    void open() override;
    void close() override;
    void discardInput() override;
    void write(const QString& text) override;
    QString readAll() override;
    void checkDevice() override;
    bool isOpen() const override { return m_open; }

    // Lines written, without their carriage return.
    QStringList lines() const;
    // Exactly what was written, carriage returns included.
    const QStringList& writes() const { return m_writes; }
    // Virtual time of each write.
    const QList<qint64>& writeTimes() const { return m_writeTimes; }
    qint16 commPort() const { return m_commPort; }
    QString settings() const { return m_settings; }
    int openCount() const { return m_opens; }
    int closeCount() const { return m_closes; }
    // Operations made while the port was closed (a fault of the caller).
    int operationsWhileClosed() const { return m_whileClosed; }

private:
    struct Rule
    {
        QString line;
        Reply reply;
        int times;
    };
    struct OpenFailure
    {
        int code;
        int times;
        QString device;
        QString reason;
        QString hint;
    };
    void checkUsable();
    const Reply& replyFor(const QString& line);

    VirtualClock& m_clock;
    QList<Rule> m_rules;
    Reply m_default = Reply::ok();
    QList<OpenFailure> m_openFailures;
    int m_chooseFailure = 0;
    int m_vanishAfter = -1;
    bool m_vanished = false;
    QString m_lostDevice;
    QString m_lostReason;
    int m_afterVanishing = 0;
    QList<QPair<int, std::function<void()>>> m_afterLine;

    bool m_open = false;
    quint64 m_generation = 0; // input scheduled before a close is dropped
    QString m_input;
    QStringList m_writes;
    QList<qint64> m_writeTimes;
    qint16 m_commPort = 0;
    QString m_settings;
    int m_opens = 0;
    int m_closes = 0;
    int m_whileClosed = 0;
};

} // namespace kelvaro::test
