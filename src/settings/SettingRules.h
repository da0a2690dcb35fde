// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QChar>
#include <QString>

namespace kelvaro {

// The characters a number the send call dials may hold, apart from any
// widget: the main window's field and a script's number are checked by the
// same rules. Back space is the field's own business and is not part of
// these. (The settings dialog's boxes: settings/dialog/FieldKeys.h.)

// The character code of the back space key, which every field lets through.
inline constexpr int kBackspace = 8;

// "0" to "9", the digits every number field takes.
inline bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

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

// A whole additional command: every character isAdditionalCommandCharacter;
// may be empty.
bool isValidAdditionalCommand(const QString& text);

} // namespace kelvaro
