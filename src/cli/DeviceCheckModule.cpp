// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/DeviceCheckModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <dlfcn.h>

namespace kelvaro {

QString DeviceCheckModule::path()
{
    return QDir::cleanPath(
        QCoreApplication::applicationDirPath() +
        QStringLiteral("/" KELVARO_MODULE_DIR_FROM_BIN "/kelvaro-device-check.so"));
}

bool DeviceCheckModule::load(QString* error)
{
    void* module = ::dlopen(QFile::encodeName(path()).constData(), RTLD_NOW | RTLD_LOCAL);
    if (module)
        m_diagnose = reinterpret_cast<DiagnoseDevice>(::dlsym(module, kDiagnoseDeviceEntry));
    if (m_diagnose)
        return true;
    if (error)
        *error = QString::fromLocal8Bit(::dlerror());
    return false;
}

DeviceCheckFindings DeviceCheckModule::diagnose(const QString& device, int modemNumber) const
{
    DeviceCheckFindings findings;
    m_diagnose(&device, modemNumber, &findings);
    return findings;
}

} // namespace kelvaro
