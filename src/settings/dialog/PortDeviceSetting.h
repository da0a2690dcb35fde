#pragma once

#include <QString>

namespace kelvaro {

class SettingsStore;

// The device behind a COM port number lives under "PortDevice" "COM1" to
// "COM8". Without a value, or with an empty one, COMn is /dev/ttyS(n-1) on
// Linux and the port of the same name on Windows; the send call opens the
// port by the same rule.
QString portDeviceKey(int port);
QString defaultPortDevice(int port);
QString readPortDevice(const SettingsStore& store, int port);
void writePortDevice(SettingsStore& store, int port, const QString& device);

inline constexpr const char* kPortDeviceSection = "PortDevice";

} // namespace kelvaro
