// SPDX-License-Identifier: GPL-3.0-or-later
#include "call/QtEventPump.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace kelvaro {

void QtEventPump::yieldOnce()
{
    // Handlers run inside this call, so shared state may differ once it returns.
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

} // namespace kelvaro
