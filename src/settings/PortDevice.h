// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

namespace kelvaro {

class SettingsStore;

// The device behind COMn: the value of "PortDevice" "COM<n>" when it is
// stored and not empty; otherwise /dev/ttyS<n-1> on Linux and COM<n> on
// Windows. The settings dialog writes "PortDevice".
QString portDevicePath(const SettingsStore& store, int comNumber);
// The same rule for the text stored for COMn.
QString portDevicePath(const QString& stored, int comNumber);

// The device COMn means when "PortDevice" has no entry for it.
QString defaultPortDevicePath(int comNumber);

// Stores the device behind COMn.
void writePortDevicePath(SettingsStore& store, int comNumber, const QString& device);

// The stored modem pool ("ModemPool" "Devices") is its devices joined by
// commas: no name udev gives a device (/dev/serial/by-id, by-path, a
// rule's SYMLINK) holds one, and a list to store refuses a path that does.
inline constexpr QChar kDeviceListSeparator = u',';
QString joinDeviceList(const QStringList& devices);
// The stored text's devices; empty entries are left out.
QStringList splitDeviceList(const QString& stored);

} // namespace kelvaro
