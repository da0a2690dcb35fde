// SPDX-License-Identifier: GPL-3.0-or-later
#include "FuzzPort.h"

#include "FuzzCheck.h"
#include "call/VirtualClock.h"
#include "state/SharedState.h"

#include <fuzzer/FuzzedDataProvider.h>

namespace kelvaro::fuzz {

namespace {

// Plays the modem for a call under fuzzing and checks the call's behaviour at the same time. A
// write draws reply pieces from the fuzz data and puts them on the virtual clock, which adds them
// to the input when due. readAll() hands the input over and works out what the exchange's text now
// means; the next operation, whichever it is, goes through next(), which aborts if the call may
// not do that after such a verdict. discardInput() marks the border between two exchanges.
constexpr int kAttempts = 5;
// Just past what the call's reply buffer keeps.
constexpr qsizetype kFloodLength = 66 * 1024;
// Enough for any call; more would only slow the fuzzer down.
constexpr qint64 kReadLimit = 4 * 1024 * 1024;

// The carriage return is part of each word, so a bare "OK" or a lower-case "ok" does not end an
// exchange.
const QString kOk = QStringLiteral("OK\r");
const QString kNoCarrier = QStringLiteral("NO CARRIER\r");
const QString kError = QStringLiteral("ERROR\r");

QString nameOf(FuzzPort::End end)
{
    switch (end) {
    case FuzzPort::End::None:
        return QStringLiteral("none");
    case FuzzPort::End::Ok:
        return QStringLiteral("OK");
    case FuzzPort::End::NoCarrier:
        return QStringLiteral("NO CARRIER");
    case FuzzPort::End::Error:
        return QStringLiteral("ERROR");
    case FuzzPort::End::TimedOut:
        return QStringLiteral("time-out");
    case FuzzPort::End::NoAnswer:
        return QStringLiteral("no answer");
    }
    return QString();
}

} // namespace

// The clock, the data and the state are held by reference and must outlive the port. The retried
// lines are given without their carriage return, as m_line is stored.
FuzzPort::FuzzPort(VirtualClock& clock, FuzzedDataProvider& data, const SharedState& state,
                   QStringList retriedLines)
    : m_clock(clock), m_data(data), m_state(state), m_retriedLines(std::move(retriedLines))
{
}

// Runs first in each operation, before any state changes. The verdict is judged once, by the first
// operation after a read.
void FuzzPort::next(Op op, const QString& text)
{
    const QString where =
        QStringLiteral(" (line \"%1\", %2 ms)").arg(m_line).arg(m_clock.elapsed());
    if (m_afterRead) {
        m_afterRead = false;
        switch (m_verdict) {
        case End::None:
            if (op == Op::Read)
                break;
            // A retried exchange goes on with its next attempt, or gives up
            // after the fifth.
            check(m_retried, QStringLiteral("a timed exchange left without its reply") + where);
            // A retry has to repeat the same line: after "AT" only "AT\r" passes.
            if (op == Op::Write) {
                check(text == m_line + u'\r', QStringLiteral("another line mid-exchange") + where);
                break;
            }
            check(op == Op::Close && m_attempts == kAttempts,
                  QStringLiteral("a retried exchange left after %1 attempts").arg(m_attempts) +
                      where);
            m_end = End::NoAnswer;
            break;
        case End::Ok:
            // The call may check the device, discard the input or close. Reading on, or writing
            // without a discard first, breaks the rule.
            check(op == Op::Check || op == Op::Discard || op == Op::Close,
                  QStringLiteral("the exchange went on after its OK") + where);
            m_end = End::Ok;
            break;
        case End::NoCarrier:
        case End::Error:
        case End::TimedOut:
            check(op == Op::Close,
                  QStringLiteral("the exchange went on after ") + nameOf(m_verdict) + where);
            m_end = m_verdict;
            break;
        case End::NoAnswer:
            broken(QStringLiteral("no answer after a read") + where);
        }
    }
    // Opening and closing are allowed in either state; close() on a closed port does nothing more.
    if (op != Op::Open && op != Op::Close)
        check(m_open, QStringLiteral("a port operation on a closed port") + where);
}

void FuzzPort::open()
{
    next(Op::Open);
    m_open = true;
}

void FuzzPort::close()
{
    next(Op::Close);
    if (!m_open)
        return;
    m_open = false;
    // Replies scheduled before the close carry the old number and are dropped, even if the port is
    // open again when they fall due.
    ++m_generation;
    m_input.clear();
}

void FuzzPort::discardInput()
{
    next(Op::Discard);
    m_input.clear();
    m_buffer.clear();
    // The next write starts a new exchange; a write without a discard counts as a further attempt
    // at the old one. Replies still on the clock are not cancelled and may arrive late.
    m_newCommand = true;
}

void FuzzPort::checkDevice()
{
    next(Op::Check);
}

void FuzzPort::write(const QString& text)
{
    next(Op::Write, text);
    if (m_newCommand) {
        m_newCommand = false;
        // Drops the trailing carriage return, so the text must not be empty.
        m_line = text.chopped(1);
        m_retried = m_retriedLines.contains(m_line);
        m_attempts = 0;
        m_end = End::None;
    }
    ++m_attempts;
    check(!m_retried || m_attempts <= kAttempts, QStringLiteral("a sixth attempt"));
    scheduleReply();
}

QString FuzzPort::readAll()
{
    next(Op::Read);
    const QString got = std::exchange(m_input, QString());
    m_buffer += got;
    m_readTotal += got.size();
    // The order decides: OK wins even if "ERROR\r" came before it, and a retried line ignores the
    // failure words and the time-out. The buffer holds everything since the last discard, so a
    // word split over two reads is found.
    if (m_buffer.contains(kOk))
        m_verdict = End::Ok;
    else if (m_retried)
        m_verdict = End::None;
    else if (m_buffer.contains(kNoCarrier))
        m_verdict = End::NoCarrier;
    else if (m_buffer.contains(kError))
        m_verdict = End::Error;
    else if (m_state.TimeoutCount < 1)
        m_verdict = End::TimedOut;
    else
        m_verdict = End::None;
    m_afterRead = true;
    return got;
}

void FuzzPort::scheduleReply()
{
    // Zero pieces means that the modem stays silent.
    const int pieces = m_data.ConsumeIntegralInRange(0, 3);
    for (int i = 0; i < pieces; ++i) {
        // Mostly soon; now and then late, past an attempt or the count.
        const uint8_t pick = m_data.ConsumeIntegral<uint8_t>();
        // A pick of 150 gives 1500 ms; picks from 200 up draw a second value between 2 and 31 s.
        const qint64 delay =
            pick < 200 ? qint64(pick) * 10 : m_data.ConsumeIntegralInRange(2000, 31000);
        const QString text = replyText();
        // Counts text already read, not pieces still waiting on the clock.
        if (m_readTotal + text.size() > kReadLimit)
            return;
        const quint64 generation = m_generation;
        // The callback holds a pointer to the port, so the clock must not run it after the port is
        // gone.
        m_clock.after(delay, [this, generation, text] {
            if (m_open && m_generation == generation)
                m_input += text;
        });
    }
}

QString FuzzPort::replyText()
{
    static const QStringList pieces = {
        QStringLiteral("OK"),
        QStringLiteral("\r"),
        QStringLiteral("\n"),
        QStringLiteral("\r\n"),
        QStringLiteral("NO CARRIER"),
        QStringLiteral("ERROR"),
        QStringLiteral("O"),
        QStringLiteral("K"),
        QStringLiteral("ok"),
        QStringLiteral("NO "),
        QStringLiteral("CARRIER"),
        QStringLiteral("ERR"),
        QStringLiteral("OR"),
        QStringLiteral("x"),
        QStringLiteral("\r\nOK\r\n"),
        QStringLiteral("\r\nERROR\r\n"),
        QStringLiteral("\r\nNO CARRIER\r\n"),
        QStringLiteral("\x01\xff"),
    };
    QString text;
    const int count = m_data.ConsumeIntegralInRange(1, 6);
    for (int i = 0; i < count; ++i) {
        // The upper bound is included: with 18 entries, 0 to 17 pick from the table and 18 gives
        // the flood. Fragments can join into a reply, as "ERR", "OR" and "\r" do.
        const int pick = m_data.ConsumeIntegralInRange<int>(0, int(pieces.size()));
        // One past the table: a flood longer than the call's buffer keeps.
        text += pick < pieces.size() ? pieces[pick] : QString(kFloodLength, u'x');
    }
    return text;
}

} // namespace kelvaro::fuzz
