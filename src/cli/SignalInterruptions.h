// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "callhost/Interruptions.h"

#include <memory>

namespace kelvaro {

class SignalWatcher;

// SIGINT, SIGTERM and SIGHUP (a dropped ssh session) while a call runs:
// the first interrupts it (the host presses abort, or ends a wait for a
// busy device); the call hangs up at its next poll and logs nothing.
// Outside a call the signals keep their default action.
class SignalInterruptions : public Interruptions
{
public:
    SignalInterruptions();
    ~SignalInterruptions() override;

    void watch(std::function<void()> abort) override;
    void stopWatching() override;
    int caught() const override;

private:
    std::unique_ptr<SignalWatcher> m_watcher;
};

} // namespace kelvaro
