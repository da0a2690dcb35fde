// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRect>

class QWidget;

namespace kelvaro {

// Window layouts are given in twips (1440 to the inch); they are converted
// at the screen's logical DPI so the layout keeps its proportions.
int twipsToPixels(int twips, const QWidget* widget = nullptr);
QRect twipsRect(int left, int top, int width, int height, const QWidget* widget = nullptr);
// Places a widget at a rectangle given in twips within its parent.
void placeInTwips(QWidget* widget, int left, int top, int width, int height);
// Centres a top-level window on its screen.
void centreOnScreen(QWidget* window);

} // namespace kelvaro
