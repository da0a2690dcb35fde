// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "call/CallRecordSink.h"

namespace kelvaro {

class SettingsStore;

// What to tell of a recent list written without its lock (heldLock is
// RecordWrite::unlockedFrom): the lock file another program held, and
// for how long the write waited.
QString recentListUnlockedNote(const QString& heldLock);

// The records a real call keeps: the recent list in the settings store
// and the send log at the given path, or where SendLog::defaultPath() says
// at the time of each record when the path is empty. With Numbers::Forget
// the recent list is left as it is (kelvaro-send --no-history).
class StoredCallRecords : public CallRecordSink
{
public:
    enum class Numbers { Remember, Forget };

    StoredCallRecords(SettingsStore& store, QString logPath, Numbers numbers = Numbers::Remember);

    RecordWrite rememberNumber(SharedState& state) override;
    RecordWrite logRecord(const QString& destinationNumber, const QString& messageText,
                          const QDateTime& when) override;

private:
    SettingsStore& m_store;
    QString m_logPath;
    Numbers m_numbers;
};

} // namespace kelvaro
