// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace kelvaro {

class Boxes;
class SettingsStore;

// Asks once, then deletes every setting of the store or keeps them, and
// tells the user which. A deletion that could not be written is told with
// the store's path and the reason. Returns the program's exit status: 0,
// or EX_IOERR when the deletion failed.
int runSettingsPurge(Boxes& boxes, SettingsStore& store);

} // namespace kelvaro
