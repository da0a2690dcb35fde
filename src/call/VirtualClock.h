// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "call/CallTimers.h"
#include "call/Clock.h"
#include "call/EventPump.h"

#include <QDateTime>
#include <QList>
#include <array>
#include <chrono>
#include <functional>
#include <map>

namespace kelvaro {

// Virtual time for a send call: the call's timers, its yield and "now".
// yieldOnce() hands over what is due at the current time; when nothing is,
// it jumps to the earliest timer deadline or scripted event and fires it.
// A 30-second time-out costs microseconds.
class VirtualClock : public EventPump, public CallTimers, public Clock
{
public:
    using Action = std::function<void()>;

    explicit VirtualClock(QDateTime start = QDateTime(QDate(2026, 12, 20), QTime(10, 0, 0)));

    // EventPump
    void yieldOnce() override;
    // CallTimers
    void start(CallTimer timer, std::chrono::milliseconds interval) override;
    void stop(CallTimer timer) override;
    bool isActive(CallTimer timer) const override;
    // Clock
    QDateTime now() const override { return m_start.addMSecs(m_elapsed); }

    // Milliseconds of virtual time since the clock was made.
    qint64 elapsed() const { return m_elapsed; }
    // Runs the action inside the first yield at or after the given time.
    void at(qint64 elapsedMs, Action action);
    void after(qint64 delayMs, Action action) { at(m_elapsed + delayMs, std::move(action)); }

    // Every start of a timer, for checking the waits' lengths.
    struct TimerStart
    {
        CallTimer timer;
        qint64 interval;
        qint64 at;
    };
    const QList<TimerStart>& timerStarts() const { return m_starts; }
    int yieldCount() const { return m_yields; }
    bool anyTimerActive() const;

    // A yield with nothing that could ever happen would block the real
    // program for good; here it throws this.
    struct NothingCanHappen
    {
    };

private:
    struct Timer
    {
        bool active = false;
        qint64 interval = 0;
        qint64 due = 0;
    };
    Timer& timerOf(CallTimer timer) { return m_timers[static_cast<size_t>(timer) - 1]; }
    const Timer& timerOf(CallTimer timer) const { return m_timers[static_cast<size_t>(timer) - 1]; }
    bool deliverDue();

    QDateTime m_start;
    qint64 m_elapsed = 0;
    std::array<Timer, 3> m_timers{};
    std::multimap<qint64, Action> m_events;
    QList<TimerStart> m_starts;
    int m_yields = 0;
};

} // namespace kelvaro
