// SPDX-License-Identifier: GPL-3.0-or-later
#include "about/VersionText.h"

namespace kelvaro {

// Fills three numbers into one pattern; four is a minimum width, so 12345 stays whole.
QString versionText(int major, int minor, int revision)
{
    return QStringLiteral("Version %1.%2(%3)")
        .arg(major)
        .arg(minor)
        .arg(revision, 4, 10, QLatin1Char('0'));
}

} // namespace kelvaro
