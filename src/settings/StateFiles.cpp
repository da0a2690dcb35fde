// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/StateFiles.h"

#include "core/Organisation.h"
#include "settings/UserFolders.h"

#include <QDir>

namespace kelvaro {

QString userStateFolder()
{
    return userFolder(UserFolder::State);
}

QString modemPoolStateFile()
{
    return userStateFolder() + u'/' + QLatin1String(kOrganisation) +
           QStringLiteral("/ModemPool.json");
}

QString modemPoolStateLock()
{
    return modemPoolStateFile() + QStringLiteral(".lock");
}

QStringList modemPoolFiles()
{
    return {modemPoolStateFile(), modemPoolStateLock()};
}

} // namespace kelvaro
