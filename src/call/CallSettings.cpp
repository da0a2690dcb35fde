// SPDX-License-Identifier: GPL-3.0-or-later
#include "call/CallSettings.h"

#include "core/CodedError.h"
#include "settings/NumberConversion.h"
#include "settings/PortDevice.h"
#include "settings/SettingsLayout.h"
#include "settings/SettingsStore.h"
#include "state/SharedState.h"

#include <array>
#include <utility>

namespace kelvaro {

namespace {

// The kind is matched as exact text, so "01" or "1 " finds no row and gives an empty prefix.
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

QString CallSettings::portDevice(int comNumber) const
{
    return portDevicePath(portDevices.value(comNumber), comNumber);
}

CallSettings readCallSettings(const SettingReader& read)
{
    CallSettings settings;
    settings.centrePosition = read(settingKeys::centrePosition);
    settings.portNumber = read(settingKeys::portNumber);
    settings.lineKind = read(settingKeys::lineKind);
    settings.outsideNumber = read(settingKeys::outsideNumber);
    settings.sharpPlus = read(settingKeys::sharpPlus);
    for (int i = 0; i < settingKeys::kAdditionalCommands; ++i)
        settings.additionalCommands[static_cast<size_t>(i)] =
            read(settingKeys::additionalCommand(i));
    // Keys count from 1 and the array from 0: wait 1 goes to slot 0, wait 5 to slot 4.
    for (int n = 1; n <= settingKeys::kWaitTimes; ++n)
        settings.waitTimes[static_cast<size_t>(n - 1)] = read(settingKeys::waitTime(n));

    // A missing key adds no entry, and portDevice() then passes on the empty string that value()
    // returns for it.
    const auto readDevice = [&](int comNumber) {
        if (const std::optional<QString> device = read(settingKeys::portDevice(comNumber)))
            settings.portDevices.insert(comNumber, *device);
    };
    for (int n = 1; n <= settingKeys::kPortCount; ++n)
        readDevice(n);
    // The send request lets a stored "10" pass (it compares texts); its
    // device is the one the call opens. A number that does not convert
    // fails in the call, not here.
    if (const std::optional<qint16> named = callPortNumber(settings.portNumber);
        named && *named > settingKeys::kPortCount)
        readDevice(*named);
    return settings;
}

// Must keep the same default as LoadCallSettings(), or the device read for a port above kPortCount
// would not be that of the port the call opens. The caught error lets the snapshot be finished
// even with a bad port text.
std::optional<qint16> callPortNumber(const std::optional<QString>& stored)
{
    try {
        return toInt16(stored.value_or(QStringLiteral("1")));
    } catch (const CodedError&) {
        return std::nullopt;
    }
}

CallSettings readCallSettings(const SettingsStore& store)
{
    return readCallSettings([&store](const SettingKey& key) { return store.storedSetting(key); });
}

// Everything is cleared before the first conversion that can throw, so a failure leaves no values
// of an earlier call behind. A bad port text leaves all of them cleared; a bad third wait time
// leaves waits 1 and 2 loaded and 3 to 5 at 0. DialCommand is only cleared here.
void LoadCallSettings(const CallSettings& settings, SharedState& state)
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

    state.PortNumberSetting = toInt16(settings.portNumber.value_or(QStringLiteral("1")));
    state.LineKindSetting = settings.lineKind.value_or(QStringLiteral("0"));
    state.OutsideNumberSetting = settings.outsideNumber.value_or(QString());
    state.SharpPlusSetting = settings.sharpPlus.value_or(QStringLiteral("False"));
    state.AddATSetting[0] = settings.additionalCommands[0].value_or(QString());
    state.AddATSetting[1] = settings.additionalCommands[1].value_or(QString());
    // The state's slots count from 1 and the snapshot's from 0, so slot 1 takes waitTimes[0]; slot
    // 0 is not touched. LoopIndex is 6 after a full run and stays at the failing wait when a
    // conversion throws.
    for (state.LoopIndex = 1; state.LoopIndex <= 5; ++state.LoopIndex)
        state.WaitTimeSetting[static_cast<size_t>(state.LoopIndex)] =
            toInt16(settings.waitTimes[static_cast<size_t>(state.LoopIndex - 1)].value_or(
                QStringLiteral("99")));
}

QString dialStepPrefix(const QString& lineKind)
{
    for (const auto& entry : kLinePrefixes)
        if (lineKind == QLatin1String(entry.lineKind))
            return QString::fromLatin1(entry.dialStep);
    return QString();
}

// Differs from dialStepPrefix() for kinds "1" to "4": kind "3" dials with "ATDV" and then goes on
// with "AT#STX=".
QString connectStepPrefix(const QString& lineKind)
{
    for (const auto& entry : kLinePrefixes)
        if (lineKind == QLatin1String(entry.lineKind))
            return QString::fromLatin1(entry.connectSteps);
    return QString();
}

} // namespace kelvaro
