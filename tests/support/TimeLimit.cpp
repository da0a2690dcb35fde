// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TimeLimit.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kelvaro::test {

// Runs work in a forked child and collects its bytes through a pipe, reading while the child
// writes, so a result larger than the pipe can hold does not block it for good. End of file marks
// the end of the result, one deadline covers the whole run, and the child is reaped on either
// outcome.
std::optional<QByteArray> finishedWithin(std::chrono::milliseconds limit,
                                         const std::function<QByteArray()>& work)
{
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        return std::nullopt;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(pipe[0]);
        ::close(pipe[1]);
        return std::nullopt;
    }
    if (child == 0) {
        ::close(pipe[0]);
        const QByteArray result = work();
        qsizetype done = 0;
        while (done < result.size()) {
            // A write may take only part of the bytes, so done marks where the next one starts.
            const ssize_t n = ::write(pipe[1], result.constData() + done,
                                      static_cast<size_t>(result.size() - done));
            if (n <= 0)
                break;
            done += n;
        }
        ::_exit(0);
    }
    ::close(pipe[1]);

    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + limit;
    QByteArray result;
    bool finished = false;
    char buffer[4096];
    while (!finished) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // Less than a whole millisecond left counts as expired; this also keeps negative timeouts,
        // which mean no limit, away from poll().
        if (left.count() <= 0)
            break;
        pollfd readable{pipe[0], POLLIN, 0};
        const int ready = ::poll(&readable, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        const ssize_t n = ::read(pipe[0], buffer, sizeof buffer);
        if (n > 0)
            result.append(buffer, n);
        else if (n == 0 || errno != EINTR)
            finished = true;
    }
    ::close(pipe[0]);
    if (!finished)
        ::kill(child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // End of file alone proves nothing: a child that crashed closes the pipe too, so it must also
    // have exited with status zero.
    if (!finished || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return result;
}

} // namespace kelvaro::test
