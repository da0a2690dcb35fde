// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <functional>

namespace kelvaro {

// The three timers of the connection window.
enum class CallTimer {
    Wait = 1,      // Timer1: ends a timed wait or one attempt of a retried exchange
    Countdown = 2, // Timer2: one tick a second while a timed exchange waits
    Settle = 3,    // Timer3: one tick a second once the additional commands began
};

// The timers a send call starts and stops. Ticks reach the one tick handler
// (the send call installs its own), from inside a yield of the event pump.
class CallTimers
{
public:
    using TickHandler = std::function<void(CallTimer)>;

    virtual ~CallTimers() = default;

    // Starts the timer ticking every interval. A timer that already runs
    // with this interval keeps its phase, as an enabled timer that is
    // enabled again does; with another interval it starts counting anew.
    virtual void start(CallTimer timer, std::chrono::milliseconds interval) = 0;
    virtual void stop(CallTimer timer) = 0;
    virtual bool isActive(CallTimer timer) const = 0;

    void stopAll()
    {
        stop(CallTimer::Wait);
        stop(CallTimer::Countdown);
        stop(CallTimer::Settle);
    }

    // The owner lets a call that goes clear only its own handler, not the
    // one a newer call installed on the same timers.
    void setTickHandler(TickHandler handler, const void* owner)
    {
        m_onTick = std::move(handler);
        m_owner = owner;
    }
    void clearTickHandler(const void* owner)
    {
        if (m_owner != owner)
            return;
        m_onTick = nullptr;
        m_owner = nullptr;
    }

protected:
    void tick(CallTimer timer)
    {
        if (m_onTick)
            m_onTick(timer);
    }

private:
    TickHandler m_onTick;
    const void* m_owner = nullptr;
};

} // namespace kelvaro
