// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/dialog/LineKinds.h"

namespace kelvaro {

// Inserting or reordering entries would change what numbers already stored mean, and
// defaultWaitTimes splits the kinds by the same positions.
const QStringList& lineKindNames()
{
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

std::array<int, 5> defaultWaitTimes(int lineKind)
{
    // Telephone lines answer quickly; the data cards and adapters need longer.
    if (lineKind <= 1)
        return {15, 5, 4, 3, 3};
    // Kind 3, for example, gets 20, 10, 6, 5, 5. Nothing checks the range, so a number above 5
    // lands here too.
    return {20, 10, 6, 5, 5};
}

const QStringList& firstRunWaitTimes()
{
    // The same numbers as the telephone branch of defaultWaitTimes, held as text; a change to one
    // needs the other.
    static const QStringList values{QStringLiteral("15"), QStringLiteral("5"), QStringLiteral("4"),
                                    QStringLiteral("3"), QStringLiteral("3")};
    return values;
}

} // namespace kelvaro
