// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

namespace kelvaro {

class SettingsStore;

// Rules of the destination-number field, apart from its widget.
class DestinationNumberField
{
public:
    // The stored recent numbers, newest first, without missing or empty
    // entries: the list the field is refilled with when it gets the focus.
    static QStringList recentNumbers(const SettingsStore& store);

    // Characters the field takes from the keyboard: digits, "-", "(", ")",
    // "[", "]" and back space. Everything else is refused with a beep.
    static bool acceptsCharacter(QChar c);
};

} // namespace kelvaro
