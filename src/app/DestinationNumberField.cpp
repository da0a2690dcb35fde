// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/DestinationNumberField.h"

#include "settings/SettingRules.h"
#include "settings/SettingsLayout.h"
#include "settings/SettingsStore.h"

namespace kelvaro {

// Reads the numbered slots in order and judges typed characters, without state of its own. The
// default value marks an absent slot, which is skipped rather than ending the loop, so a gap does
// not hide later numbers.
QStringList DestinationNumberField::recentNumbers(const SettingsStore& store)
{
    const QString missing = QString::fromLatin1(SettingsStore::kMissing);
    QStringList numbers;
    for (int i = 0; i < settingKeys::kRecentNumbers; ++i) {
        const QString number = store.ReadSetting(settingKeys::recentNumber(i), missing);
        if (number != missing && !number.isEmpty())
            numbers.append(number);
    }
    return numbers;
}

bool DestinationNumberField::acceptsCharacter(QChar c)
{
    return c.unicode() == kBackspace || isDestinationNumberCharacter(c);
}

} // namespace kelvaro
