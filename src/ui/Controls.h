// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QColor;
class QComboBox;
class QGroupBox;
class QLabel;
class QWidget;

namespace kelvaro {

// Controls made the same way in every window: named as the window's
// control is called, so tests find them by name, and placed afterwards in
// twips (placeInTwips).
QLabel* makeLabel(QWidget* parent, const QString& name, const QString& text);
// A frame is known to a screen reader by its own caption; without one, Qt
// would name a frame inside another by the outer frame's caption.
QGroupBox* makeFrame(QWidget* parent, const QString& name, const QString& caption = {});

// A combo box with editable text, named for a screen reader together with
// the text field inside it, which the focus is in while the user types.
void nameEditableField(QComboBox* field, const QString& name);

// The focused control of the window shows its focus frame from the start,
// not only once the focus has been moved with the keyboard.
void showFocusFrameFromTheStart(QWidget* window);

// Enter presses the window's focused push button, as Space does (Qt leaves
// that to buttons in a dialog), and the focus frame shows from the start:
// for a main window worked from the keyboard. Only the buttons it has by
// then.
void pressFocusedButtonWithEnter(QWidget* window);

// The label's text in one colour, whatever the style's.
void setTextColour(QLabel* label, const QColor& colour);

} // namespace kelvaro
