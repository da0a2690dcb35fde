// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <sys/types.h>

namespace kelvaro {

// Short reasons why a file of the program cannot be used, as the boxes show
// them below its path.

// The system's text for an errno value ("No space left on device").
QString systemReason(int error);
// For a path that is there but is no regular file: "Is a directory" for a
// folder, "not a regular file (a FIFO)", "(a socket)", "(a device)".
QString notRegularFileReason(mode_t mode);

} // namespace kelvaro
