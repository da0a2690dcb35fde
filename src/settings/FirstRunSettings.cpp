// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/FirstRunSettings.h"

#include "settings/SettingsLayout.h"
#include "settings/SettingsStore.h"

namespace kelvaro {

// Brings a store up to its first-run state: firstRunWrites() collects key and value pairs by
// reading alone, and prepareFirstRunSettings() hands them to the store in one call.
void prepareFirstRunSettings(SettingsStore& store)
{
    // Every value is decided from the store as it was, then all are written
    // at once: a first start replaces the file once, not once per key.
    store.WriteSettings(firstRunWrites(store));
}

QList<std::pair<SettingKey, QString>> firstRunWrites(const SettingsStore& store)
{
    // Passed as the default of each read, so an absent key and one holding this very text look
    // alike, while an empty stored value differs and is kept.
    const QString missing = QString::fromLatin1(SettingsStore::kMissing);
    QList<std::pair<SettingKey, QString>> writes;
    auto writeWhenMissing = [&](const SettingKey& setting, const QString& value) {
        if (store.ReadSetting(setting, missing) == missing)
            writes.append({setting, value});
    };

    writeWhenMissing(settingKeys::centrePosition, firstRun::centrePosition);
    writeWhenMissing(settingKeys::portNumber, firstRun::portNumber);

    const QString lineKind = store.ReadSetting(settingKeys::lineKind, missing);
    // The kind and its name are written as a pair so that they agree: "P" becomes "1" with the
    // name at index 1. For a value such as "3" neither key is written, even if the name is
    // missing.
    if (lineKind == QLatin1String("T") || lineKind == missing) {
        writes.append({settingKeys::lineKind, firstRun::lineKind});
        writes.append({settingKeys::lineKindName, lineKindNames().at(0)});
    } else if (lineKind == QLatin1String("P")) {
        writes.append({settingKeys::lineKind, QStringLiteral("1")});
        writes.append({settingKeys::lineKindName, lineKindNames().at(1)});
    }

    writeWhenMissing(settingKeys::outsideNumber, firstRun::outsideNumber);

    const QString sharp = store.ReadSetting(settingKeys::sharpPlus, missing);
    // "1" becomes "True"; a value already "True" matches no branch and stays, so a repeated pass
    // leaves it alone.
    if (sharp == QLatin1String("0") || sharp == missing)
        writes.append({settingKeys::sharpPlus, firstRun::sharpPlus});
    else if (sharp == QLatin1String("1"))
        writes.append({settingKeys::sharpPlus, QStringLiteral("True")});

    // Additional commands count from 0 but wait times from 1, hence the different loop bounds.
    for (int i = 0; i < settingKeys::kAdditionalCommands; ++i)
        writeWhenMissing(settingKeys::additionalCommand(i), firstRun::additionalCommand);
    for (int n = 1; n <= settingKeys::kWaitTimes; ++n)
        writeWhenMissing(settingKeys::waitTime(n), firstRun::waitTime(n));
    return writes;
}

} // namespace kelvaro
