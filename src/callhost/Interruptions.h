// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

namespace kelvaro {

// What ends a real call from outside, as the abort button does in the
// window: a command line's signals. Watched only while the call runs.
class Interruptions
{
public:
    virtual ~Interruptions() = default;

    // From now on an interruption runs `abort` (once).
    virtual void watch(std::function<void()> abort) = 0;
    virtual void stopWatching() = 0;
    // The signal that interrupted, 0 for none.
    virtual int caught() const = 0;
};

} // namespace kelvaro
