// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/SignalInterruptions.h"

#include "cli/SignalWatcher.h"

#include <csignal>

namespace kelvaro {

// Keeps a SignalWatcher alive just between watch() and stopWatching(), and turns its first signal
// into one call of abort.
SignalInterruptions::SignalInterruptions() = default;

SignalInterruptions::~SignalInterruptions() = default;

void SignalInterruptions::watch(std::function<void()> abort)
{
    m_watcher =
        std::make_unique<SignalWatcher>(std::initializer_list<int>{SIGINT, SIGTERM, SIGHUP});
    // The lambda is not mutable, so its flag sits behind a shared pointer; a second signal then
    // finds it set and does not abort again.
    auto interrupted = std::make_shared<bool>(false);
    QObject::connect(m_watcher.get(), &SignalWatcher::arrived,
                     [interrupted, abort = std::move(abort)](int) {
                         if (*interrupted)
                             return;
                         *interrupted = true;
                         abort();
                     });
}

void SignalInterruptions::stopWatching()
{
    m_watcher.reset();
}

int SignalInterruptions::caught() const
{
    // g_caught outlives the watcher, so without one an earlier call's signal must not be reported.
    return m_watcher ? SignalWatcher::caught() : 0;
}

} // namespace kelvaro
