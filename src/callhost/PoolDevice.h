// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

namespace kelvaro {

// A lock file of a process that is gone, which the port passed over.
struct StaleLock
{
    QString file;
    qint64 pid = 0;       // 0: the file named no process
    bool removed = false; // false: another user's, in a folder that keeps it
};

// What one device of the modem pool came to in a run.
struct PoolDevice
{
    QString device;
    // "sent", "busy", "missing", "denied", "unusable", "no-answer",
    // "error", "no-carrier", "timed-out", "gone", "port-failure",
    // "refused", "aborted".
    QString outcome;
    QString detail;         // the device and the system's reason, when known
    QDateTime restingUntil; // this run put it to rest until then (UTC)
    QString restReason;
    QList<StaleLock> staleLocks;
};

} // namespace kelvaro
