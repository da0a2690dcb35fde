// SPDX-License-Identifier: GPL-3.0-or-later
#include "call/RecentNumbers.h"

#include "settings/SettingsLayout.h"
#include "settings/SettingsStore.h"
#include "settings/StoreFiles.h"
#include "state/SharedState.h"

#include <array>

namespace kelvaro {

bool updateRecentNumbers(SettingsStore& store, SharedState& state)
{
    // The send call tells a failure of the list itself.
    const SettingsStore::CallerReportsFailures toldByCaller(store);
    // Two programs finishing a call at the same moment must both keep their
    // number: the list is read and written back under one lock.
    return store.updateExclusively(QLatin1String(kRecentListUpdate), [&] {
        const QString missing = QString::fromLatin1(SettingsStore::kMissing);
        std::array<QString, 10> RecentList;
        for (state.LoopIndex = 0; state.LoopIndex <= 9; ++state.LoopIndex)
            RecentList[static_cast<size_t>(state.LoopIndex)] =
                store.ReadSetting(settingKeys::recentNumber(state.LoopIndex), missing);

        // The last match counts when the list holds the number more than once.
        qint16 MoveFrom = 9;
        for (state.LoopIndex = 0; state.LoopIndex <= 9; ++state.LoopIndex)
            if (RecentList[static_cast<size_t>(state.LoopIndex)] == state.DestinationNumber)
                MoveFrom = static_cast<qint16>(state.LoopIndex);

        // One write for the whole move, so a reader never sees half of it.
        QList<std::pair<SettingKey, QString>> writes;
        for (state.LoopIndex = MoveFrom - 1; state.LoopIndex >= 0; --state.LoopIndex) {
            const QString& entry = RecentList[static_cast<size_t>(state.LoopIndex)];
            if (entry != missing && !entry.isEmpty())
                writes.append({settingKeys::recentNumber(state.LoopIndex + 1), entry});
        }
        writes.append({settingKeys::recentNumber(0), state.DestinationNumber});
        return store.WriteSettings(writes);
    });
}

} // namespace kelvaro
