// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/PortDevice.h"

#include "settings/SettingsStore.h"

namespace kelvaro {

QString defaultPortDevicePath(int comNumber)
{
#ifdef Q_OS_WIN
    return QStringLiteral("COM%1").arg(comNumber);
#else
    return QStringLiteral("/dev/ttyS%1").arg(comNumber - 1);
#endif
}

namespace {

const QString kSection = QStringLiteral("PortDevice");

QString keyOf(int comNumber)
{
    return QStringLiteral("COM%1").arg(comNumber);
}

} // namespace

QString portDevicePath(const SettingsStore& store, int comNumber)
{
    const QString stored = store.ReadSetting(kSection, keyOf(comNumber), QString());
    return stored.isEmpty() ? defaultPortDevicePath(comNumber) : stored;
}

void writePortDevicePath(SettingsStore& store, int comNumber, const QString& device)
{
    store.WriteSetting(kSection, keyOf(comNumber), device);
}

} // namespace kelvaro
