// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QChar>
#include <QString>

namespace kelvaro {

// The characters the text boxes of tonsend take from the keyboard, apart
// from any widget, so a command line can check its values as strictly as
// the settings dialog checks typed ones. Back space is the boxes' own
// business and is not part of these.

// Outside-line number: "0" to "9", ",", "#" and "*".
bool isOutsideNumberCharacter(QChar c);
// Wait time: "0" to "9", at most kWaitTimeMaxLength of them.
bool isWaitTimeCharacter(QChar c);
inline constexpr int kWaitTimeMaxLength = 2;
// Destination number field: "0" to "9", "-", "(", ")", "[" and "]".
bool isDestinationNumberCharacter(QChar c);

// Whole values as the settings dialog can produce them by typing.
bool isValidOutsideNumber(const QString& text); // may be empty
bool isValidWaitTime(const QString& text);      // one or two digits

} // namespace kelvaro
