// SPDX-License-Identifier: GPL-3.0-or-later
#include "call/QtCallTimers.h"

namespace kelvaro {

QtCallTimers::QtCallTimers()
{
    for (int i = 0; i < 3; ++i) {
        QTimer& timer = m_timers[static_cast<size_t>(i)];
        timer.setTimerType(Qt::PreciseTimer);
        // Slot 0 becomes CallTimer::Wait, whose value is 1. The id is captured by value because it
        // ends with each pass of the loop.
        const auto id = static_cast<CallTimer>(i + 1);
        QObject::connect(&timer, &QTimer::timeout, [this, id] { tick(id); });
    }
}

void QtCallTimers::start(CallTimer timer, std::chrono::milliseconds interval)
{
    QTimer& t = timerOf(timer);
    // QTimer::start() on a running timer begins the interval again, so repeated calls could put
    // off the tick for good.
    if (t.isActive() && t.intervalAsDuration() == interval)
        return;
    t.start(interval);
}

void QtCallTimers::stop(CallTimer timer)
{
    timerOf(timer).stop();
}

bool QtCallTimers::isActive(CallTimer timer) const
{
    return timerOf(timer).isActive();
}

QTimer& QtCallTimers::timerOf(CallTimer timer)
{
    // Undoes the constructor's i + 1: Settle, 3, is slot 2.
    return m_timers[static_cast<size_t>(static_cast<int>(timer) - 1)];
}

const QTimer& QtCallTimers::timerOf(CallTimer timer) const
{
    return m_timers[static_cast<size_t>(static_cast<int>(timer) - 1)];
}

} // namespace kelvaro
