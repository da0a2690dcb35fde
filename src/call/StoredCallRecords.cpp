// SPDX-License-Identifier: GPL-3.0-or-later
#include "call/StoredCallRecords.h"

#include "call/RecentNumbers.h"
#include "call/SendLog.h"
#include "settings/SettingsStore.h"
#include "settings/StoreFiles.h"

namespace kelvaro {

// Carries out the two record writes of a call and reports each as a RecordWrite: where it went,
// whether it was kept and, for the log, why not. The two writes are independent, and neither looks
// at the other's result. This note words the case where the recent list went out without its lock.
QString recentListUnlockedNote(const QString& heldLock)
{
    return QStringLiteral("the recent list was written without its lock: another program held "
                          "%1 for %2 ms")
        .arg(heldLock)
        .arg(SettingsStore::kUpdateLockWait.count());
}

StoredCallRecords::StoredCallRecords(SettingsStore& store, QString logPath, Numbers numbers)
    : m_store(store), m_logPath(std::move(logPath)), m_numbers(numbers)
{
}

RecordWrite StoredCallRecords::rememberNumber(SharedState& state)
{
    RecordWrite write;
    write.location = m_store.location();
    // Returns with the location filled in and the result left at its default, before the store is
    // updated.
    if (m_numbers == Numbers::Forget)
        return write;
    write.result = updateRecentNumbers(m_store, state) ? RecordWrite::Result::Kept
                                                       : RecordWrite::Result::Failed;
    // Asked whatever the result was: a list can be kept and still have been written without its
    // lock.
    if (m_store.lastUpdateLockTimedOut())
        write.unlockedFrom = updateLockFile(m_store.location(), QLatin1String(kRecentListUpdate));
    return write;
}

RecordWrite StoredCallRecords::logRecord(const QString& destinationNumber,
                                         const QString& messageText, const QDateTime& when)
{
    RecordWrite write;
    const SendLog log(m_logPath.isEmpty() ? SendLog::defaultPath() : m_logPath);
    // Taken before the append, so a failed write also names its file.
    write.location = log.path();
    write.result = log.append(destinationNumber, messageText, when, &write.reason)
                       ? RecordWrite::Result::Kept
                       : RecordWrite::Result::Failed;
    return write;
}

} // namespace kelvaro
