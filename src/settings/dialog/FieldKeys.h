// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QChar>
#include <QString>

namespace kelvaro {

// What the settings dialog's text boxes take from the keyboard, apart from
// any widget, so a command line checks its values as strictly as the
// dialog checks typed ones without linking the dialog.

// Outside-line number: "0" to "9", ",", "#" and "*".
bool isOutsideNumberCharacter(QChar c);
// Wait time: "0" to "9", at most kWaitTimeMaxLength of them.
bool isWaitTimeCharacter(QChar c);
inline constexpr int kWaitTimeMaxLength = 2;

// The dialog's two key filters, on the character code a key brings:
// back space (8) passes, as each box handles it itself.
bool outsideNumberKey(int keyAscii);
bool waitTimeKey(int keyAscii);

// Whole values as the dialog can produce them by typing.
bool isValidOutsideNumber(const QString& text); // may be empty
bool isValidWaitTime(const QString& text);      // one or two digits

} // namespace kelvaro
