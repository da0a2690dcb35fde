// SPDX-License-Identifier: GPL-3.0-or-later
#include "send/OptionSettings.h"

#include "send/SendOptions.h"
#include "settings/CodedError.h"
#include "settings/NumberConversion.h"
#include "settings/PortDevice.h"
#include "settings/SettingsLayout.h"
#include "settings/SettingsStore.h"

namespace kelvaro {

namespace {

// The port a call would open: the call settings read it with "1" for a
// missing key.
int storedPort(const SettingsStore& store)
{
    // A stored text that is no 16-bit number counts as port 0, which fails both port checks in
    // writeOptionSettings().
    try {
        return toInt16(store.ReadSetting(settingKeys::portNumber, QStringLiteral("1")));
    } catch (const CodedError&) {
        return 0;
    }
}

} // namespace

OptionWrite writeOptionSettings(SettingsStore& store, const SendOptions& options,
                                OptionTarget target, QString* reason)
{
    bool ok = true;
    // ok stays false after the first failed write, although the later settings are still tried.
    // Checking only the last write would hide an earlier failure.
    auto write = [&](const SettingKey& key, const QString& value) {
        store.WriteSetting(key, value);
        ok = ok && store.lastWriteOk();
    };
    if (options.centre)
        write(settingKeys::centrePosition, QString::number(*options.centre));
    if (options.port)
        write(settingKeys::portNumber, QString::number(*options.port));
    if (options.device) {
        // A port given along with the device wins over the stored one.
        const int port = options.port ? *options.port : storedPort(store);
        const bool listed = port >= 1 && port <= settingKeys::kPortCount;
        if (target == OptionTarget::Saved && !listed) {
            if (reason)
                *reason = QStringLiteral("the stored port is not one of COM1 to COM%1, so the "
                                         "device belongs to no port; give --port as well")
                              .arg(settingKeys::kPortCount);
            return OptionWrite::DeviceWithoutPort;
        }
        // For a single run, a port of 0 or below skips the device without clearing ok, so the
        // result can still be Written.
        if (port >= 1) {
            writePortDevicePath(store, port, *options.device);
            ok = ok && store.lastWriteOk();
        }
    }
    if (options.lineKind) {
        // The number and its name are stored as a pair and must change together. The kind is used
        // as an index, so it must lie within lineKindNames().
        write(settingKeys::lineKind, QString::number(*options.lineKind));
        write(settingKeys::lineKindName, lineKindNames().at(*options.lineKind));
    }
    // Setting keys count from 1 and the array from 0: waitTime(1) takes element 0.
    if (options.waits)
        for (int n = 1; n <= settingKeys::kWaitTimes; ++n)
            write(settingKeys::waitTime(n), (*options.waits)[static_cast<size_t>(n - 1)]);
    if (ok)
        return OptionWrite::Written;
    if (reason)
        *reason = QStringLiteral("the settings store cannot be written: ") + store.location();
    return OptionWrite::NotWritten;
}

} // namespace kelvaro
