// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace kelvaro::test {

// Points XDG_CONFIG_HOME at a fresh empty folder of the test's own, and
// XDG_STATE_HOME at a folder in it, so the store starts empty and the
// user's settings are never touched. Call it
// before the first store is made (QSettings remembers the folder).
QString useFreshConfigHome();
// The INI file that the store of the current user writes.
QString storeFile();
// Empties the store file between test cases.
void clearStore();

} // namespace kelvaro::test
