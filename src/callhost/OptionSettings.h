// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <functional>

namespace kelvaro {

struct RunOptions;
struct SettingKey;

// Writes the settings the command line gives (centre, port, device, line
// kind with its name, wait times) as the settings dialog and the main
// window write them, through the given writer: the store itself for
// --save, the run's snapshot for a single run.
//
// The first device goes to the port given, or else to the stored one, and
// the whole list to the modem pool's key. For one run
// any port the store names will do (a port the send request refuses gets
// none, and the request then says so); a saved device needs one of COM1
// to COM8.
enum class OptionTarget { ThisRun, Saved };
enum class OptionWrite {
    Written,
    DeviceWithoutPort, // a saved device, and the port is none of COM1..COM8
};
using SettingWriter = std::function<void(const SettingKey& key, const QString& value)>;
OptionWrite writeOptionSettings(const RunOptions& options, OptionTarget target,
                                const QString& storedPort, const SettingWriter& write,
                                QString* reason);

} // namespace kelvaro
