// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace kelvaro {

// The update that keeps the recent list whole when two programs finish a
// call at once: its lock is "<store>.recent.lock".
inline constexpr const char* kRecentListUpdate = "recent";

// The lock file of an update of the given name.
QString updateLockFile(const QString& storeFile, const QString& updateName);

} // namespace kelvaro
