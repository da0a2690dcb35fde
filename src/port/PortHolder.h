// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <optional>

namespace kelvaro {

struct UucpLockInfo;

// Who holds a serial device: a process named by its lock file, by its
// flock() on the device, or by an open descriptor of it. Looked up only
// after an open failed, for the message: it reads /proc.
struct PortHolder
{
    qint64 pid = 0;   // 0: not known
    QString program;  // "" when not known
    QString lockFile; // the lock file that names it, when that is how it was found

    // "process 4242 (minicom)", "process 4242", "another program".
    QString processText() const;
    // The line a busy port's box adds: "in use by process 4242 (minicom),
    // locked in /run/lock/LCK..ttyS0".
    QString text() const;

    static PortHolder fromLock(const UucpLockInfo& lock);
    // The process that has the device flock()ed, else one that has it open
    // and whose descriptors this user may read; nothing when neither is seen.
    static std::optional<PortHolder> find(const QString& device);
    // The name the process runs under (/proc/PID/comm), "" when gone.
    static QString programOf(qint64 pid);
};

} // namespace kelvaro
