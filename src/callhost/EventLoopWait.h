// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "callhost/ModemPool.h"

class QEventLoop;

namespace kelvaro {

// The modem pool's wait in the event loop, on a precise timer: a signal
// still gets through, and stop() ends it at once.
class EventLoopWait : public ModemPool::Wait
{
public:
    void pause(std::chrono::milliseconds length) override;
    void stop() override;

private:
    QEventLoop* m_loop = nullptr;
    bool m_stopped = false;
};

} // namespace kelvaro
