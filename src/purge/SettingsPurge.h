// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace kelvaro {

class Boxes;
class SettingsStore;

// Asks once, then deletes every setting of the store or keeps them, and
// tells the user which. A failed deletion is not reported.
void runSettingsPurge(Boxes& boxes, SettingsStore& store);

} // namespace kelvaro
