// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <array>

namespace kelvaro {

// The line kinds in the order of the dialog's list; the position is the
// number stored under "DialKind" "Value".
const QStringList& lineKindNames();

// Waits 1 to 5 in seconds that suit a line kind (0 to 5); the tone and
// pulse lines share the first-run values.
std::array<int, 5> defaultWaitTimes(int lineKind);

// First-run values of "WaitTime" "Value1" to "Value5".
const QStringList& firstRunWaitTimes();

} // namespace kelvaro
