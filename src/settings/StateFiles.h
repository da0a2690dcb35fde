// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

namespace kelvaro {

// kelvaro-send's modem pool: which devices rest, until when and why. Kept
// for the user like the settings, and removed with them by setpurge.
QString modemPoolStateFile();
// The lock the updates of a state file are made under.
QString stateLockFile(const QString& stateFile);
// The modem pool's files, the state file and its lock, for setpurge.
QStringList modemPoolFiles();

} // namespace kelvaro
