// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/PortDevice.h"

#include "settings/SettingsLayout.h"
#include "settings/SettingsStore.h"

namespace kelvaro {

// Maps a COM number to its device path, the stored one before the default, and a device list to
// one stored text and back.
QString defaultPortDevicePath(int comNumber)
{
#ifdef Q_OS_WIN
    return QStringLiteral("COM%1").arg(comNumber);
#else
    // ttyS names count from 0 and COM numbers from 1: COM1 is /dev/ttyS0.
    return QStringLiteral("/dev/ttyS%1").arg(comNumber - 1);
#endif
}

QString portDevicePath(const SettingsStore& store, int comNumber)
{
    // The empty default makes an absent key fall back just like an empty entry.
    return portDevicePath(store.ReadSetting(settingKeys::portDevice(comNumber), QString()),
                          comNumber);
}

QString portDevicePath(const QString& stored, int comNumber)
{
    return stored.isEmpty() ? defaultPortDevicePath(comNumber) : stored;
}

void writePortDevicePath(SettingsStore& store, int comNumber, const QString& device)
{
    store.WriteSetting(settingKeys::portDevice(comNumber), device);
}

QString joinDeviceList(const QStringList& devices)
{
    return devices.join(kDeviceListSeparator);
}

QStringList splitDeviceList(const QString& stored)
{
    // Without SkipEmptyParts an empty text would give one empty device instead of none.
    return stored.split(kDeviceListSeparator, Qt::SkipEmptyParts);
}

} // namespace kelvaro
