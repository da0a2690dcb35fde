// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "call/Clock.h"

namespace kelvaro {

// The computer's local date and time.
class SystemClock : public Clock
{
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

} // namespace kelvaro
