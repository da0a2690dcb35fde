// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QColor;
class QGroupBox;
class QLabel;
class QWidget;

namespace kelvaro {

// Controls made the same way in every window: named as the window's
// control is called, so tests find them by name, and placed afterwards in
// twips (placeInTwips).
QLabel* makeLabel(QWidget* parent, const QString& name, const QString& text);
QGroupBox* makeFrame(QWidget* parent, const QString& name, const QString& caption = {});

// The label's text in one colour, whatever the style's.
void setTextColour(QLabel* label, const QColor& colour);

} // namespace kelvaro
