// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace kelvaro {

class SettingsStore;
struct SharedState;

// Moves DestinationNumber to the front of "Recent" "Number0".."Number9":
// the entries before it move back by one, entries behind it stay. Empty and
// "Nothing" entries are not written, so the key behind them keeps its value.
// False when the store could not be written.
bool updateRecentNumbers(SettingsStore& store, SharedState& state);

} // namespace kelvaro
