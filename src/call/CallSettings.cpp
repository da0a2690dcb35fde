// SPDX-License-Identifier: GPL-3.0-or-later
#include "call/CallSettings.h"

#include "settings/NumberConversion.h"
#include "settings/SettingsLayout.h"
#include "settings/SettingsStore.h"
#include "state/SharedState.h"

#include <array>
#include <utility>

namespace kelvaro {

namespace {

struct LinePrefixes
{
    const char* lineKind;
    const char* dialStep;
    const char* connectSteps;
};

// A pulse line dials the centre with pulses and keys everything after it
// as tones.
constexpr std::array<LinePrefixes, 6> kLinePrefixes{{
    {"0", "ATDT", "ATDT"},
    {"1", "ATDP", "ATDT"},
    {"2", "ATDV", "ATD"},
    {"3", "ATDV", "AT#STX="},
    {"4", "ATDV", "ATD"},
    {"5", "ATD", "ATD"},
}};

} // namespace

void LoadCallSettings(const SettingsStore& store, SharedState& state)
{
    state.PortNumberSetting = 0;
    state.LineKindSetting.clear();
    state.OutsideNumberSetting.clear();
    state.SharpPlusSetting.clear();
    state.AddATSetting[0].clear();
    state.AddATSetting[1].clear();
    for (state.LoopIndex = 1; state.LoopIndex <= 5; ++state.LoopIndex)
        state.WaitTimeSetting[static_cast<size_t>(state.LoopIndex)] = 0;
    state.DialCommand.clear();

    state.PortNumberSetting =
        toInt16(store.ReadSetting(settingKeys::portNumber, QStringLiteral("1")));
    state.LineKindSetting = store.ReadSetting(settingKeys::lineKind, QStringLiteral("0"));
    state.OutsideNumberSetting = store.ReadSetting(settingKeys::outsideNumber, QString());
    state.SharpPlusSetting = store.ReadSetting(settingKeys::sharpPlus, QStringLiteral("False"));
    state.AddATSetting[0] = store.ReadSetting(settingKeys::additionalCommand(0), QString());
    state.AddATSetting[1] = store.ReadSetting(settingKeys::additionalCommand(1), QString());
    for (state.LoopIndex = 1; state.LoopIndex <= 5; ++state.LoopIndex)
        state.WaitTimeSetting[static_cast<size_t>(state.LoopIndex)] = toInt16(
            store.ReadSetting(settingKeys::waitTime(state.LoopIndex), QStringLiteral("99")));
}

QString dialStepPrefix(const QString& lineKind)
{
    for (const auto& entry : kLinePrefixes)
        if (lineKind == QLatin1String(entry.lineKind))
            return QString::fromLatin1(entry.dialStep);
    return QString();
}

QString connectStepPrefix(const QString& lineKind)
{
    for (const auto& entry : kLinePrefixes)
        if (lineKind == QLatin1String(entry.lineKind))
            return QString::fromLatin1(entry.connectSteps);
    return QString();
}

} // namespace kelvaro
