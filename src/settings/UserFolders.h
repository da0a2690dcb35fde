// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace kelvaro {

// The user's base folders of the XDG base directory rules, the one place
// every file of the programs is found from: the settings store (Config),
// the send log (Data) and the modem pool's state (State).
enum class UserFolder { Config, Data, State };

// $XDG_CONFIG_HOME, $XDG_DATA_HOME or $XDG_STATE_HOME; ~/.config,
// ~/.local/share or ~/.local/state when the variable is unset, empty or a
// relative path. The rules call a relative value invalid, to be ignored;
// Qt 6.4's QStandardPaths takes it relative to the working folder, and it
// has no state folder at all.
QString userFolder(UserFolder which);

} // namespace kelvaro
