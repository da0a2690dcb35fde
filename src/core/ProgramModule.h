// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace kelvaro {

// A module of the running program's own, loaded when a run needs what only
// it links (GMime, udev, the system bus). It lies at one path relative to
// the program's folder, the same in the build tree and where the package
// installs it; it is opened by that path, never looked for on PATH or
// LD_LIBRARY_PATH, and stays loaded.
QString programModulePath(const QString& file);

// The address of the module's entry, or null with the loader's reason.
void* programModuleEntry(const QString& file, const char* entry, QString* error);

} // namespace kelvaro
