// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "call/EventPump.h"

namespace kelvaro {

// One pass of the Qt event loop that sleeps until the next event (serial
// data, a timer tick, a click), so a waiting call uses no processor time.
class QtEventPump : public EventPump
{
public:
    void yieldOnce() override;
};

} // namespace kelvaro
