// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/SignalWatcher.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace kelvaro {

namespace {

// Carries signals from the handler to the event loop through two file-wide variables, which is why
// only one watcher can live at a time. onSignal records the first number in g_caught and writes a
// byte to g_pipe; the notifier then runs readPipe, which emits arrived. caught() reads g_caught
// directly and so needs no event loop.
int g_pipe[2] = {-1, -1};
volatile std::sig_atomic_t g_caught = 0;

extern "C" void onSignal(int signalNumber)
{
    // write() may change errno under the code the signal interrupted, which could be about to read
    // it.
    const int savedErrno = errno;
    if (g_caught == 0)
        g_caught = signalNumber;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // A full pipe already holds enough to wake the loop.
    [[maybe_unused]] const ssize_t ignored = ::write(g_pipe[1], &byte, 1);
    errno = savedErrno;
}

} // namespace

SignalWatcher::SignalWatcher(std::initializer_list<int> signalNumbers, QObject* parent)
    : QObject(parent)
{
    g_caught = 0;
    // Non-blocking at both ends: the handler cannot hang on a full pipe, and readPipe's loop ends
    // once the pipe is empty.
    if (::pipe2(g_pipe, O_NONBLOCK | O_CLOEXEC) != 0)
        return;
    m_notifier = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &SignalWatcher::readPipe);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : signalNumbers) {
        struct sigaction before = {};
        ::sigaction(signalNumber, nullptr, &before);
        // A signal ignored by whoever started us (a background job) stays ignored.
        if (before.sa_handler == SIG_IGN)
            continue;
        ::sigaction(signalNumber, &action, nullptr);
        m_signals.append(signalNumber);
    }
    m_ok = true;
}

SignalWatcher::~SignalWatcher()
{
    if (!m_ok)
        return;
    // The handlers go before the pipe does, so no signal makes onSignal write to a closed
    // descriptor.
    for (const int signalNumber : m_signals)
        std::signal(signalNumber, SIG_DFL);
    m_notifier.reset();
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

int SignalWatcher::caught()
{
    return g_caught;
}

void SignalWatcher::readPipe()
{
    unsigned char bytes[16];
    ssize_t n = 0;
    while ((n = ::read(g_pipe[0], bytes, sizeof bytes)) > 0)
        for (ssize_t i = 0; i < n; ++i)
            emit arrived(bytes[i]);
}

void SignalWatcher::dieBy(int signalNumber)
{
    std::signal(signalNumber, SIG_DFL);
    sigset_t set;
    // A blocked signal would only stay pending when raised, so it is unblocked first.
    sigemptyset(&set);
    sigaddset(&set, signalNumber);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    std::raise(signalNumber);
    // Only reached if the default action does not end the process.
    ::_exit(128 + signalNumber);
}

} // namespace kelvaro
