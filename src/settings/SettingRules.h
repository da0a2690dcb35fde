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
// Additional command: printable ASCII, U+0020 to U+007E, ";" included (it
// is the user's own command syntax there, not a dial string). The send
// converts a command line to Latin-1: "é" would reach the modem as the
// byte 0xE9, "漢" as "?".
bool isAdditionalCommandCharacter(QChar c);

// Text that goes into a modem command line: a control character (U+0000 to
// U+001F, U+007F) would end the line early and send the rest to the modem
// as a command of its own.
bool holdsControlCharacter(const QString& text);
// A number that is dialled (destination, outside line): printable ASCII
// only (U+0020 to U+007E; anything else goes out as "?", a wrong number
// dialled) and no ";", which ends the dial command.
bool isDialableNumber(const QString& text);

// Whole values as the settings dialog can produce them by typing.
bool isValidOutsideNumber(const QString& text);     // may be empty
bool isValidAdditionalCommand(const QString& text); // may be empty
bool isValidWaitTime(const QString& text);          // one or two digits

} // namespace kelvaro
