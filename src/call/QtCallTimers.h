// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "call/CallTimers.h"

#include <QTimer>
#include <array>

namespace kelvaro {

// The three call timers on QTimer. Precise timers: coarse ones may fire 5%
// early or late, which shortens the pauses the message centre relies on.
class QtCallTimers : public CallTimers
{
public:
    QtCallTimers();

    void start(CallTimer timer, std::chrono::milliseconds interval) override;
    void stop(CallTimer timer) override;
    bool isActive(CallTimer timer) const override;

private:
    QTimer& timerOf(CallTimer timer);
    const QTimer& timerOf(CallTimer timer) const;

    std::array<QTimer, 3> m_timers;
};

} // namespace kelvaro
