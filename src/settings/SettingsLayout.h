// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <array>

namespace kelvaro {

// Where one setting lives in the store: its section and key, spelled as
// both programs and every stored file spell them.
struct SettingKey
{
    QString section;
    QString key;
    bool operator==(const SettingKey&) const = default;
};

// Every section and key of the store, named once. Readers keep their own
// defaults: the same key has different ones on purpose.
namespace settingKeys {

inline const SettingKey centrePosition{QStringLiteral("Center"), QStringLiteral("Position")};
inline const SettingKey portNumber{QStringLiteral("PortNumber"), QStringLiteral("Value")};
inline const SettingKey lineKind{QStringLiteral("DialKind"), QStringLiteral("Value")};
inline const SettingKey lineKindName{QStringLiteral("DialKind"), QStringLiteral("Name")};
inline const SettingKey outsideNumber{QStringLiteral("OutSideNumber"), QStringLiteral("String")};
inline const SettingKey sharpPlus{QStringLiteral("SharpPlus"), QStringLiteral("Value")};

inline constexpr int kPortCount = 8;          // "COM1" to "COM8" in the dialog's list
inline constexpr int kAdditionalCommands = 2; // "AT0" and "AT1"
inline constexpr int kWaitTimes = 5;          // "Value1" to "Value5"
inline constexpr int kRecentNumbers = 10;     // "Number0" to "Number9"

// "AddATCommand" "AT0" or "AT1", for command 0 or 1.
SettingKey additionalCommand(int index);
// "WaitTime" "Value1" to "Value5", for wait n.
SettingKey waitTime(int n);
// "Recent" "Number0" to "Number9": the last digit of the index names the key.
SettingKey recentNumber(int index);
// "PortDevice" "COM<n>": the device behind a COM number (not written by
// the first run; a port without an entry has a default device).
SettingKey portDevice(int comNumber);
// "ModemPool" "Devices": kelvaro-send's whole list of devices, the first of
// which is the port's device as well (settings/PortDevice.h joins and
// splits it). tonsend reads only the port's.
inline const SettingKey modemPool{QStringLiteral("ModemPool"), QStringLiteral("Devices")};

} // namespace settingKeys

// The values a first start writes for missing keys, both at the main
// window's start-up and at the settings dialog's load.
namespace firstRun {

inline const QString centrePosition = QStringLiteral("0");
inline const QString portNumber = QStringLiteral("1");
inline const QString lineKind = QStringLiteral("0");
inline const QString outsideNumber;
inline const QString sharpPlus = QStringLiteral("False");
inline const QString additionalCommand;
// "15", "5", "4", "3", "3" for waits 1 to 5: the tone line's defaults.
QString waitTime(int n);

} // namespace firstRun

// Line kinds in the order of the settings dialog's list; the position is
// the number stored under the line kind's key, the text its name.
inline constexpr int kLineKindCount = 6;
const QStringList& lineKindNames();
// Waits 1 to 5 in seconds that suit a line kind (0 to 5). The telephone
// lines share the first-run values.
std::array<int, settingKeys::kWaitTimes> defaultWaitTimes(int lineKind);

} // namespace kelvaro
