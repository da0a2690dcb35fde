// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ProgramModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <dlfcn.h>

namespace kelvaro {

// Builds a module's path from the program's own folder, then loads the module from there and looks
// up its entry.
QString programModulePath(const QString& file)
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() +
                           QStringLiteral("/" KELVARO_MODULE_DIR_FROM_BIN "/") + file);
}

void* programModuleEntry(const QString& file, const char* entry, QString* error)
{
    // RTLD_NOW makes an unresolved function fail the load here, not at its first call later.
    void* module =
        ::dlopen(QFile::encodeName(programModulePath(file)).constData(), RTLD_NOW | RTLD_LOCAL);
    void* found = module ? ::dlsym(module, entry) : nullptr;
    // dlerror() describes the latest failure, whether dlopen or dlsym.
    if (!found && error)
        *error = QString::fromLocal8Bit(::dlerror());
    return found;
}

} // namespace kelvaro
