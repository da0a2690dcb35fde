// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWidget;

namespace kelvaro {

// Draws the window's frames with their caption on the border line, as the
// windows were laid out for: controls placed 240 twips below a frame's top
// then lie inside it on every style (Fusion draws the caption above the
// border). Call it once the window's frames exist.
void applyFrameLook(QWidget* window);

} // namespace kelvaro
