// SPDX-License-Identifier: GPL-3.0-or-later
#include "callhost/EventLoopWait.h"

#include <QEventLoop>
#include <QTimer>

namespace kelvaro {

using std::chrono::milliseconds;

// Waits in a nested event loop until the timer or stop() ends it. A stop is for good: m_stopped is
// not reset here, so a later pause() returns without waiting.
void EventLoopWait::pause(milliseconds length)
{
    if (m_stopped)
        return;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(length);
    m_loop = &loop;
    loop.exec();
    m_loop = nullptr;
}

void EventLoopWait::stop()
{
    m_stopped = true;
    if (m_loop)
        m_loop->quit();
}

} // namespace kelvaro
