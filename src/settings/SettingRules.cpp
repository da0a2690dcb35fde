// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/SettingRules.h"

#include <algorithm>

namespace kelvaro {

// Stateless checks that compare text one UTF-16 unit at a time with fixed ranges, stopping at the
// first unit that decides.
bool isDestinationNumberCharacter(QChar c)
{
    return isDigit(c) || c == u'-' || c == u'(' || c == u')' || c == u'[' || c == u']';
}

bool isAdditionalCommandCharacter(QChar c)
{
    return c.unicode() >= 0x20 && c.unicode() <= 0x7E;
}

bool holdsControlCharacter(const QString& text)
{
    // False for empty text; U+0080 and above does not count as a control here.
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
}

bool isDialableNumber(const QString& text)
{
    // True for empty text, so this alone does not prove there is a number.
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        return c.unicode() >= 0x20 && c.unicode() <= 0x7E && c != u';';
    });
}

bool isValidAdditionalCommand(const QString& text)
{
    return std::all_of(text.begin(), text.end(), isAdditionalCommandCharacter);
}

} // namespace kelvaro
