// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "port/DeviceCheckFindings.h"

#include <QString>

namespace kelvaro {

// The device diagnosis of --check, loaded on demand from kelvaro-send's
// device-check module beside the mail module: udev and the system bus are
// loaded only by that run (programModuleEntry).
class DeviceCheckModule
{
public:
    // False, with the reason, when the module cannot be loaded.
    bool load(QString* error);
    // After load(): what the device is like, without opening it.
    DeviceCheckFindings diagnose(const QString& device, int modemNumber) const;

private:
    DiagnoseDevice m_diagnose = nullptr;
};

} // namespace kelvaro
