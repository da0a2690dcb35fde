// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace kelvaro {

class SettingsStore;

// The start-up pass over the store that every sender runs before its first
// call: writes the first-run value of each missing key and turns the older
// forms of the line kind ("T", "P") and of the "#" option ("0", "1") into
// the present ones. A key that holds "Nothing" counts as missing; no other
// stored value is overwritten, empty ones included.
void prepareFirstRunSettings(SettingsStore& store);

} // namespace kelvaro
