// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>

namespace kelvaro {

// The window icon of tonsend: a pager sending tones, drawn in the sixteen
// standard colours at 32 x 32 and 16 x 16.
QIcon appIcon();

} // namespace kelvaro
