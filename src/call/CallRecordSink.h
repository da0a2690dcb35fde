// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QString>

namespace kelvaro {

struct SharedState;

// What became of one piece of a completed call's bookkeeping.
struct RecordWrite
{
    enum class Result {
        Kept,    // written
        NotKept, // the host keeps no such record (a dry run, --no-history)
        Failed,  // it could not be written
    };
    Result result = Result::NotKept;
    QString location; // the file written, or meant to be
    QString reason;   // Failed: the system's reason, when known
    // Written without its lock, which another program held past the wait:
    // the lock file that was held; empty when the lock was had.
    QString unlockedFrom;
};

// Where a completed call leaves its records: the recent list and the send
// log, written in that order. The host supplies it, so a dry run can keep
// nothing at all; the call only tells the user what failed.
class CallRecordSink
{
public:
    virtual ~CallRecordSink() = default;

    // Moves DestinationNumber to the front of the recent list; the list's
    // loops count in LoopIndex.
    virtual RecordWrite rememberNumber(SharedState& state) = 0;
    // Appends the send log's record of one completed call.
    virtual RecordWrite logRecord(const QString& destinationNumber, const QString& messageText,
                                  const QDateTime& when) = 0;
};

} // namespace kelvaro
