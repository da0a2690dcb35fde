// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/StateFiles.h"

#include "core/Organisation.h"
#include "settings/UserFolders.h"

namespace kelvaro {

// Builds the paths of the modem pool's files under the user's state folder; a lock's name is its
// state file's path plus a suffix, so the two lie side by side.
QString modemPoolStateFile()
{
    return userFolder(UserFolder::State) + u'/' + QLatin1String(kOrganisation) +
           QStringLiteral("/ModemPool.json");
}

QString stateLockFile(const QString& stateFile)
{
    return stateFile + QStringLiteral(".lock");
}

QStringList modemPoolFiles()
{
    return {modemPoolStateFile(), stateLockFile(modemPoolStateFile())};
}

} // namespace kelvaro
