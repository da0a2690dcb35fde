// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/UserFolders.h"

#include <QDir>

namespace kelvaro {

// Picks a variable and a fallback for the folder asked for, and takes the variable's value only
// when it is an absolute path. Both results are cleaned, so "/x/" comes back as "/x".
QString userFolder(UserFolder which)
{
    const char* variable = nullptr;
    QString fallback;
    switch (which) {
    case UserFolder::Config:
        variable = "XDG_CONFIG_HOME";
        fallback = QStringLiteral("/.config");
        break;
    case UserFolder::Data:
        variable = "XDG_DATA_HOME";
        fallback = QStringLiteral("/.local/share");
        break;
    case UserFolder::State:
        variable = "XDG_STATE_HOME";
        fallback = QStringLiteral("/.local/state");
        break;
    }
    const QString value = qEnvironmentVariable(variable);
    // An unset variable reads as an empty text, which is not absolute, so this one test covers
    // unset, empty and relative values.
    if (QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return QDir::cleanPath(QDir::homePath() + fallback);
}

} // namespace kelvaro
