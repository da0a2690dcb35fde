// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/dialog/FieldKeys.h"

#include "settings/SettingRules.h"

#include <algorithm>

namespace kelvaro {

// Keeps one character rule per field and builds both the key filter and the whole-text check on
// it, so typed keys and complete values meet the same rule.
bool isOutsideNumberCharacter(QChar c)
{
    return isDigit(c) || c == u',' || c == u'#' || c == u'*';
}

bool isWaitTimeCharacter(QChar c)
{
    return isDigit(c);
}

bool outsideNumberKey(int keyAscii)
{
    return keyAscii == kBackspace || isOutsideNumberCharacter(QChar(keyAscii));
}

bool waitTimeKey(int keyAscii)
{
    return keyAscii == kBackspace || isWaitTimeCharacter(QChar(keyAscii));
}

bool isValidOutsideNumber(const QString& text)
{
    return std::all_of(text.begin(), text.end(), isOutsideNumberCharacter);
}

bool isValidWaitTime(const QString& text)
{
    // all_of() accepts an empty text, so emptiness is tested apart: "7" and "15" pass, "" and
    // "120" do not.
    return !text.isEmpty() && text.size() <= kWaitTimeMaxLength &&
           std::all_of(text.begin(), text.end(), isWaitTimeCharacter);
}

} // namespace kelvaro
