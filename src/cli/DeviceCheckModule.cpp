// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/DeviceCheckModule.h"

#include "core/ProgramModule.h"

namespace kelvaro {

// Looks up the module's entry function and keeps its pointer. diagnose() calls through that
// pointer without testing it, so load() must have returned true first.
bool DeviceCheckModule::load(QString* error)
{
    m_diagnose = reinterpret_cast<DiagnoseDevice>(
        programModuleEntry(QStringLiteral("kelvaro-device-check.so"), kDiagnoseDeviceEntry, error));
    return m_diagnose != nullptr;
}

DeviceCheckFindings DeviceCheckModule::diagnose(const QString& device, int modemNumber) const
{
    DeviceCheckFindings findings;
    m_diagnose(&device, modemNumber, &findings);
    return findings;
}

} // namespace kelvaro
