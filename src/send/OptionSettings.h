// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace kelvaro {

class SettingsStore;
struct SendOptions;

// Writes the settings the command line gives (centre, port, device, line
// kind with its name, wait times) into a store, as the settings dialog
// and the main window write them. Used for the store copy of one run and
// for --save alike. For one run, a device goes to whatever port the store
// names (a port the send request refuses gets none, and the request then
// says so); a saved device needs one of COM1 to COM8.
enum class OptionTarget { ThisRun, Saved };
enum class OptionWrite {
    Written,
    DeviceWithoutPort, // --device without --port, and the stored port is none of COM1..COM8
    NotWritten,        // a write did not reach the store
};
OptionWrite writeOptionSettings(SettingsStore& store, const SendOptions& options,
                                OptionTarget target, QString* reason);

} // namespace kelvaro
