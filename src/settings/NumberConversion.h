// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace kelvaro {

// The number at the start of a stored text: blanks are skipped, then an
// optional sign, digits and one decimal point; reading stops at the first
// other character and a text without a number gives 0. The value is not
// rounded here.
double leadingNumber(const QString& text);

// leadingNumber() rounded to the nearest integer, halves to the even
// neighbour, as a 16-bit integer. Throws CodedError(kOverflowErrorCode)
// when the rounded value lies outside -32768..32767.
qint16 toInt16(const QString& text);

// The list position a stored number names: toInt16() of the text less
// offset ("2.6" is 3, "2.5" is 2); -1 when it does not convert or gives no
// item of a list of count.
int storedListPosition(const QString& text, int count, int offset = 0);

} // namespace kelvaro
