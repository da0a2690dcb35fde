// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <array>

namespace kelvaro {

// Eleven rows of ten full-width characters: the numeric row, then the
// character rows 1 to 10 (row 10 is written "0", like column 10).
const std::array<QString, 11>& codeTable();
// The character is one of the code table's: it can be keyed.
bool hasCode(QChar c);

// The three sets of the character palette, 50 characters each.
enum class PaletteSet { Katakana = 0, LettersAndSymbols = 1, Digits = 2 };
const QString& paletteSet(PaletteSet set);

inline constexpr int kMaxMessageLength = 20;

} // namespace kelvaro
