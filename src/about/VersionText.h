// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace kelvaro {

// The about box's version line: "Version 1.1" and the revision in four
// digits, zeros in front: 1.1.71 gives "Version 1.1(0071)".
QString versionText(int major, int minor, int revision);

} // namespace kelvaro
