// SPDX-License-Identifier: GPL-3.0-or-later
#include "callhost/OptionSettings.h"

#include "call/CallSettings.h"
#include "callhost/RunOptions.h"
#include "settings/PortDevice.h"
#include "settings/SettingsLayout.h"

namespace kelvaro {

// Turns the options given into key and value pairs for the writer and leaves the keys of options
// not given untouched. The device comes first, because a saved device without a listed port is
// refused before anything is written. Its port is the one given, else the stored one, else 0 for a
// stored text that is no port number.
OptionWrite writeOptionSettings(const RunOptions& options, OptionTarget target,
                                const QString& storedPort, const SettingWriter& write,
                                QString* reason)
{
    if (!options.devices.isEmpty()) {
        const int port = options.port ? *options.port : callPortNumber(storedPort).value_or(0);
        const bool listed = port >= 1 && port <= settingKeys::kPortCount;
        if (target == OptionTarget::Saved && !listed) {
            if (reason)
                *reason = QStringLiteral("the stored port is not one of COM1 to COM%1, so the "
                                         "device belongs to no port; give --port as well")
                              .arg(settingKeys::kPortCount);
            return OptionWrite::DeviceWithoutPort;
        }
        // With a stored port of 12 and no port given, a single run still writes the device under
        // port 12, while saving has already been refused above.
        if (port >= 1)
            write(settingKeys::portDevice(port), options.devices.first());
        write(settingKeys::modemPool, joinDeviceList(options.devices));
    }
    if (options.centre)
        write(settingKeys::centrePosition, QString::number(*options.centre));
    if (options.port)
        write(settingKeys::portNumber, QString::number(*options.port));
    if (options.lineKind) {
        write(settingKeys::lineKind, QString::number(*options.lineKind));
        write(settingKeys::lineKindName, lineKindNames().at(*options.lineKind));
    }
    // Waits are numbered from 1 and the array from 0, so wait 5 is element 4.
    if (options.waits)
        for (int n = 1; n <= settingKeys::kWaitTimes; ++n)
            write(settingKeys::waitTime(n), (*options.waits)[static_cast<size_t>(n - 1)]);
    return OptionWrite::Written;
}

} // namespace kelvaro
