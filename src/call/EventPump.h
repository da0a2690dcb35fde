// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace kelvaro {

// Lets timer ticks, clicks, repaints and port input happen while a step
// waits. Every wait of a call has a timer running, so a yield always
// returns.
class EventPump
{
public:
    virtual ~EventPump() = default;
    virtual void yieldOnce() = 0;
};

} // namespace kelvaro
