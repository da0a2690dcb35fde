// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/StateFiles.h"

#include "core/Organisation.h"

#include <QDir>

namespace kelvaro {

QString userStateFolder()
{
    const QString value = qEnvironmentVariable("XDG_STATE_HOME");
    if (QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return QDir::cleanPath(QDir::homePath() + QStringLiteral("/.local/state"));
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
