/*
 * Turns a COM number into a device path: the text stored for it, or the platform's default name
 * when that is empty, so COM3 becomes /dev/ttyS2 outside Windows.
 */
#include "PortDevice.h"

#include "SettingsStore.h"

namespace kelvaro {

QString defaultPortDevicePath(int comNumber)
{
#ifdef Q_OS_WIN
    return QStringLiteral("COM%1").arg(comNumber);
#else
    return QStringLiteral("/dev/ttyS%1").arg(comNumber - 1);
#endif
}

QString portDevicePath(const SettingsStore& store, int comNumber)
{
    const QString stored = store.ReadSetting(QStringLiteral("PortDevice"),
                                             QStringLiteral("COM%1").arg(comNumber), QString());
    return stored.isEmpty() ? defaultPortDevicePath(comNumber) : stored;
}

} // namespace kelvaro
