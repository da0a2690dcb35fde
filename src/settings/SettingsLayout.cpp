// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/SettingsLayout.h"

namespace kelvaro {

namespace settingKeys {

// Builds the numbered store keys and supplies the line kind names and default waits; indexes are
// not range-checked, so callers keep to the header's limits.
SettingKey additionalCommand(int index)
{
    return {QStringLiteral("AddATCommand"), QStringLiteral("AT") + QString::number(index)};
}

SettingKey waitTime(int n)
{
    return {QStringLiteral("WaitTime"), QStringLiteral("Value") + QString::number(n)};
}

SettingKey recentNumber(int index)
{
    // Index 10 gives "10", cut to "0", so it shares "Number0" with index 0.
    return {QStringLiteral("Recent"), QStringLiteral("Number") + QString::number(index).right(1)};
}

SettingKey portDevice(int comNumber)
{
    return {QStringLiteral("PortDevice"), QStringLiteral("COM") + QString::number(comNumber)};
}

} // namespace settingKeys

namespace firstRun {

QString waitTime(int n)
{
    // Waits count from 1, the array from 0: n = 1 reads element 0, "15". n must be 1 to 5, as []
    // checks nothing.
    return QString::number(defaultWaitTimes(0)[static_cast<size_t>(n - 1)]);
}

} // namespace firstRun

const QStringList& lineKindNames()
{
    // Reordering these would change what an already stored number means.
    static const QStringList names{
        QStringLiteral("一般電話回線（トーン）"),
        QStringLiteral("一般電話回線（パルス）"),
        QStringLiteral("DATA/FAXカード（APC3-30）"),
        QStringLiteral("DATA/FAXアダプター（APC2-20）"),
        QStringLiteral("汎用デジタルカード（音声モード対応）"),
        QStringLiteral("汎用デジタルカード（音声モード未対応）"),
    };
    return names;
}

std::array<int, settingKeys::kWaitTimes> defaultWaitTimes(int lineKind)
{
    // Telephone lines answer quickly; the data cards and adapters need longer.
    if (lineKind <= 1)
        return {15, 5, 4, 3, 3};
    return {20, 10, 6, 5, 5};
}

} // namespace kelvaro
