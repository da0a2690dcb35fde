// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/DestinationNumberField.h"

#include "settings/SettingsStore.h"

namespace kelvaro {

namespace {

constexpr int kRecentCount = 10;
constexpr char16_t kBackSpace = 8;

} // namespace

QStringList DestinationNumberField::recentNumbers(const SettingsStore& store)
{
    const QString missing = QString::fromLatin1(SettingsStore::kMissing);
    QStringList numbers;
    for (int i = 0; i < kRecentCount; ++i) {
        const QString number = store.ReadSetting("Recent", "Number" + QString::number(i), missing);
        if (number != missing && !number.isEmpty())
            numbers.append(number);
    }
    return numbers;
}

bool DestinationNumberField::acceptsCharacter(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return true;
    return u == u'-' || u == u'(' || u == u')' || u == u'[' || u == u']' || u == kBackSpace;
}

} // namespace kelvaro
