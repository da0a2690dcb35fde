/*
 * Ties a COM port number to the device stored for it; reading and writing build the key through
 * portDeviceKey, so both meet at the same entry.
 */
#include "PortDeviceSetting.h"

#include "SettingsStore.h"

#include <QtGlobal>

namespace kelvaro {

QString portDeviceKey(int port)
{
    return QStringLiteral("COM%1").arg(port);
}

QString defaultPortDevice(int port)
{
#ifdef Q_OS_WIN
    return portDeviceKey(port);
#else
    // COM ports count from 1 and ttyS devices from 0, so port 3 gives /dev/ttyS2.
    return QStringLiteral("/dev/ttyS%1").arg(port - 1);
#endif
}

QString readPortDevice(const SettingsStore& store, int port)
{
    const QString value =
        store.ReadSetting(QString::fromLatin1(kPortDeviceSection), portDeviceKey(port), QString());
    return value.isEmpty() ? defaultPortDevice(port) : value;
}

void writePortDevice(SettingsStore& store, int port, const QString& device)
{
    store.WriteSetting(QString::fromLatin1(kPortDeviceSection), portDeviceKey(port), device);
}

} // namespace kelvaro
