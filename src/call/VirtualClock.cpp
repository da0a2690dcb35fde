// SPDX-License-Identifier: GPL-3.0-or-later
#include "call/VirtualClock.h"

#include <limits>

namespace kelvaro {

namespace {
// More yields than any call can take: the engine spins without waiting.
constexpr int kYieldLimit = 5'000'000;
} // namespace

// Time here is a count of milliseconds that stands still while code runs and jumps forward in
// yieldOnce().
VirtualClock::VirtualClock(QDateTime start) : m_start(std::move(start)) {}

void VirtualClock::start(CallTimer timer, std::chrono::milliseconds interval)
{
    Timer& t = timerOf(timer);
    // Starting a running timer again with the same interval keeps its due time and is not
    // recorded. With 100 ms started at 0, a second start at 60 still falls due at 100; a change to
    // 50 would make it 110.
    if (t.active && t.interval == interval.count())
        return;
    m_starts.append({timer, static_cast<qint64>(interval.count()), m_elapsed});
    // A timer with no interval does not run.
    t.active = interval.count() > 0;
    t.interval = interval.count();
    t.due = m_elapsed + t.interval;
}

void VirtualClock::stop(CallTimer timer)
{
    timerOf(timer).active = false;
}

bool VirtualClock::isActive(CallTimer timer) const
{
    return timerOf(timer).active;
}

bool VirtualClock::anyTimerActive() const
{
    for (const Timer& t : m_timers)
        if (t.active)
            return true;
    return false;
}

void VirtualClock::at(qint64 elapsedMs, Action action)
{
    m_events.emplace(elapsedMs, std::move(action));
}

bool VirtualClock::deliverDue()
{
    bool delivered = false;
    // Scripted events first (port input, clicks), then the timers in order.
    while (!m_events.empty() && m_events.begin()->first <= m_elapsed) {
        // Moved out and erased before it runs, because the action may itself call at() and change
        // what comes first.
        Action action = std::move(m_events.begin()->second);
        m_events.erase(m_events.begin());
        action();
        delivered = true;
    }
    for (int i = 0; i < 3; ++i) {
        Timer& t = m_timers[static_cast<size_t>(i)];
        if (t.active && t.due <= m_elapsed) {
            // Advanced before the tick, so a start() or stop() made by the tick has the last word.
            // Adding to the old due time keeps the period even.
            t.due += t.interval;
            tick(static_cast<CallTimer>(i + 1));
            delivered = true;
        }
    }
    return delivered;
}

void VirtualClock::yieldOnce()
{
    if (++m_yields > kYieldLimit)
        throw NothingCanHappen{};
    if (deliverDue())
        return;
    qint64 next = std::numeric_limits<qint64>::max();
    if (!m_events.empty())
        next = m_events.begin()->first;
    for (const Timer& t : m_timers)
        if (t.active && t.due < next)
            next = t.due;
    // No event and no active timer is left, so time could never move again.
    if (next == std::numeric_limits<qint64>::max())
        throw NothingCanHappen{};
    // Nothing was due, so next lies ahead: with an event at 250 and a timer due at 100, time jumps
    // to 100.
    m_elapsed = next;
    deliverDue();
}

} // namespace kelvaro
