// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

namespace kelvaro {

// The user's state folder by the XDG base directory rules: $XDG_STATE_HOME
// when it is an absolute path, otherwise ~/.local/state (a relative value
// is invalid and ignored; Qt 6.4's QStandardPaths has no state location).
QString userStateFolder();

// kelvaro-send's modem pool: which devices rest, until when and why. Kept
// for the user like the settings, and removed with them by setpurge.
QString modemPoolStateFile();
// The lock its updates are made under.
QString modemPoolStateLock();
// The modem pool's files, the state file and its lock, for setpurge.
QStringList modemPoolFiles();

} // namespace kelvaro
