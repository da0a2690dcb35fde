// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "call/ModemPort.h"

#include <QStringList>

class FuzzedDataProvider;

namespace kelvaro {
struct SharedState;
class VirtualClock;
} // namespace kelvaro

namespace kelvaro::fuzz {

// A modem whose replies come from the fuzzer's bytes, on virtual time, and
// which holds the call to the exchange's own rule as it goes: after each
// read it works out from everything read since the last discard whether
// the exchange must end, and how, and checks that the call's next port
// operation does just that. A broken rule stops the program.
//
// The rule, per poll: "OK"+CR anywhere in the buffer ends the exchange
// first, then "NO CARRIER"+CR, then "ERROR"+CR, then a count run out; a
// retried exchange ends only on "OK", or when its fifth attempt is over.
class FuzzPort : public ModemPort
{
public:
    enum class End { None, Ok, NoCarrier, Error, TimedOut, NoAnswer };

    // Lines written by a retried exchange ("AT" and the additional commands).
    FuzzPort(VirtualClock& clock, FuzzedDataProvider& data, const SharedState& state,
             QStringList retriedLines);

    void setCommPort(qint16) override {}
    void setSettings(const QString&) override {}
    void open() override;
    void close() override;
    void discardInput() override;
    void write(const QString& text) override;
    QString readAll() override;
    void checkDevice() override;
    bool isOpen() const override { return m_open; }

    // How the last exchange ended by the rule, and its line.
    End lastEnd() const { return m_end; }
    QString lastLine() const { return m_line; }

private:
    enum class Op { Open, Close, Discard, Write, Read, Check };
    void next(Op op, const QString& text = QString());
    void scheduleReply();
    QString replyText();

    VirtualClock& m_clock;
    FuzzedDataProvider& m_data;
    const SharedState& m_state;
    const QStringList m_retriedLines;

    bool m_open = false;
    quint64 m_generation = 0;
    QString m_input;  // arrived, not read yet
    QString m_buffer; // everything read since the last discard
    QString m_line;
    bool m_retried = false;
    bool m_newCommand = false;
    int m_attempts = 0;
    bool m_afterRead = false;
    End m_verdict = End::None; // of the last read
    End m_end = End::None;
    qint64 m_readTotal = 0;
};

} // namespace kelvaro::fuzz
