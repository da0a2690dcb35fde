// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/StoreFiles.h"

#include "settings/StateFiles.h"

namespace kelvaro {

QString updateLockFile(const QString& storeFile, const QString& updateName)
{
    return storeFile + u'.' + updateName + QStringLiteral(".lock");
}

QList<StoreFile> filesBesideStore(const QString& storeFile)
{
    using Kind = StoreFile::Kind;
    return {
        {Kind::Settings, storeFile},
        {Kind::WriterLock, storeFile + QStringLiteral(".lock")},
        {Kind::UpdateLock, updateLockFile(storeFile, QLatin1String(kRecentListUpdate))},
        {Kind::DamagedCopies, storeFile + QStringLiteral(".damaged-*")},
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
