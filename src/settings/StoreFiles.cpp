// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/StoreFiles.h"

#include "settings/StateFiles.h"

namespace kelvaro {

// Derives the names of the files kept for a store by adding suffixes to its path, and gathers them
// into lists for removal. For "/a/b.conf" the update "recent" locks "/a/b.conf.recent.lock" and
// the writer locks "/a/b.conf.lock", so the two locks do not meet.
QString updateLockFile(const QString& storeFile, const QString& updateName)
{
    return storeFile + u'.' + updateName + QStringLiteral(".lock");
}

QString writerLockFile(const QString& storeFile)
{
    return storeFile + QStringLiteral(".lock");
}

QString damagedCopyPrefix(const QString& storeFile)
{
    return storeFile + QStringLiteral(".damaged-");
}

QList<StoreFile> filesBesideStore(const QString& storeFile)
{
    using Kind = StoreFile::Kind;
    // The last entry is a pattern, not a path: it has to be matched against the names in the
    // folder before anything can be removed.
    return {
        {Kind::Settings, storeFile},
        {Kind::WriterLock, writerLockFile(storeFile)},
        {Kind::UpdateLock, updateLockFile(storeFile, QLatin1String(kRecentListUpdate))},
        {Kind::DamagedCopies, damagedCopyPrefix(storeFile) + u'*'},
    };
}

QList<StoreFile> userStateFiles()
{
    QList<StoreFile> files;
    for (const QString& path : modemPoolFiles())
        files.append({StoreFile::Kind::Plain, path});
    return files;
}

} // namespace kelvaro
