// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>

namespace kelvaro {

// Every file kept for a user's settings, the one list setpurge removes
// (SettingsStore::DeleteAllSettings). The send log is no setting and is
// not in it.
struct StoreFile
{
    enum class Kind {
        Settings,      // the INI file itself
        WriterLock,    // QLockFile of QSettings' writes, "<store>.lock"
        UpdateLock,    // flock of SettingsStore::updateExclusively()
        DamagedCopies, // name pattern of the copies set aside as damaged
        Plain,         // any other file of the user's settings
    };
    Kind kind;
    QString path; // DamagedCopies: a wildcard pattern of names in its folder
};

// The update that keeps the recent list whole when two programs finish a
// call at once: its lock is "<store>.recent.lock".
inline constexpr const char* kRecentListUpdate = "recent";

// The lock file of an update of the given name.
QString updateLockFile(const QString& storeFile, const QString& updateName);
// The QLockFile QSettings takes for its writes to the store.
QString writerLockFile(const QString& storeFile);
// The start of the names of the store's damaged copies, which a date and
// time complete.
QString damagedCopyPrefix(const QString& storeFile);

// The store in the given file, its lock files and its damaged copies.
QList<StoreFile> filesBesideStore(const QString& storeFile);

// The files kept for the user's settings outside the store's folder, under
// userFolder(UserFolder::State)/Pirouna. A layer that keeps such a file
// (the modem pool's state) names it here, so setpurge removes it too.
QList<StoreFile> userStateFiles();

} // namespace kelvaro
