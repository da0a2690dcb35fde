// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

namespace kelvaro::test {

// The call both simulator tests make: centre and destination as the
// message centre records them.
inline const QString kCallCentre = QStringLiteral("030-77-161");
inline const QString kCallDestination = QStringLiteral("09012345678");

// Every command line of a call after the modem test: centre, destination,
// setup codes, mode, the message's dial strings and the end code.
inline QStringList callLines(const QString& prefix, const QString& mode, const QStringList& codes)
{
    QStringList lines{prefix + kCallCentre + u';', prefix + kCallDestination + u';'};
    QStringList keyed{QStringLiteral("#"), QStringLiteral("#"), QStringLiteral("99#"), mode};
    keyed += codes;
    keyed += QStringLiteral("1");
    for (const QString& k : keyed)
        lines += prefix + k + u';';
    return lines;
}

} // namespace kelvaro::test
