// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/StoreFiles.h"

namespace kelvaro {

QString updateLockFile(const QString& storeFile, const QString& updateName)
{
    return storeFile + u'.' + updateName + QStringLiteral(".lock");
}

} // namespace kelvaro
