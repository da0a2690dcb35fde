// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>
#include <QImage>

namespace kelvaro {

// The program's icon: a pager sending tones, drawn in the sixteen standard
// colours on a 32-unit grid. One drawing serves the windows, setpurge's
// boxes and the icon files installed for the desktop's menu.

// The drawing at size x size pixels; size is a multiple of 16, so every
// shape covers whole pixels.
QImage appIconImage(int size);

// The window icon, at 16, 32 and 48 pixels.
QIcon appIcon();

} // namespace kelvaro
