// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/FileReasons.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace kelvaro {

// Turns errno values and file modes into short reason texts; a folder's text comes from
// systemReason() too.
QString systemReason(int error)
{
    // strerror() gives bytes in the locale's encoding, in a buffer a later call may overwrite; the
    // QString keeps its own copy.
    return QString::fromLocal8Bit(std::strerror(error));
}

QString notRegularFileReason(mode_t mode)
{
    if (S_ISDIR(mode))
        return systemReason(EISDIR);
    if (S_ISFIFO(mode))
        return QStringLiteral("not a regular file (a FIFO)");
    if (S_ISSOCK(mode))
        return QStringLiteral("not a regular file (a socket)");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("not a regular file (a device)");
    return QStringLiteral("not a regular file");
}

} // namespace kelvaro
