// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace kelvaro {

class SettingsStore;
struct SendOptions;

// Writes the settings the command line gives (centre, port, device, line
// kind with its name, wait times) into a store, as the settings dialog
// and the main window write them. Used for the store copy of one run and
// for --save alike. False with the reason when a write did not reach the
// store or the device has no port to belong to.
bool writeOptionSettings(SettingsStore& store, const SendOptions& options, QString* reason);

} // namespace kelvaro
