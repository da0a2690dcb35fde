// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TestConfigHome.h"

#include "settings/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace kelvaro::test {

namespace {

QTemporaryDir& configDir()
{
    static QTemporaryDir dir;
    return dir;
}

// Beside the store's folder, not in it: a test that counts the store's
// folder's files must not find the state folder among them.
QTemporaryDir& stateDir()
{
    static QTemporaryDir dir;
    return dir;
}

} // namespace

QString useFreshConfigHome()
{
    const QString path = configDir().path();
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(path));
    // A purge of the store removes the user's state files too.
    qputenv("XDG_STATE_HOME", QFile::encodeName(stateDir().path()));
    return path;
}

QString storeFile()
{
    return QDir(configDir().path()).filePath(QStringLiteral("Pirouna.conf"));
}

void clearStore()
{
    SettingsStore store;
    store.DeleteAllSettings();
}

} // namespace kelvaro::test
