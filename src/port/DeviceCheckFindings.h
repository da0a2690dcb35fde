// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

namespace kelvaro {

// What kelvaro-send --check learns of a device without opening it, handed
// over by its device-check module (DeviceDiagnosis, with udev and the
// system bus, which other runs never load).
struct DeviceCheckFindings
{
    QStringList lines; // "label: what was found", as DeviceDiagnosis::text()
    bool missing = false;
    bool denied = false; // this user may not open it
    // A live process holds its lock file, or has it open: opening it would
    // drop DTR under that program's call.
    bool busy = false;
};

// The module's entry: the findings for the device, with N of the udev
// rule's kelvaro-modemN.
using DiagnoseDevice = void (*)(const QString* path, int modemNumber,
                                DeviceCheckFindings* findings);
inline constexpr const char* kDiagnoseDeviceEntry = "kelvaroDiagnoseDevice";

} // namespace kelvaro
