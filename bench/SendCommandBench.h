// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

namespace kelvaro {

// kelvaro-send on a modemsim pseudo-terminal, as a script runs it: the time
// from starting the program to its first "AT" on the device, and the whole
// call against the sum of its mandatory waits (what the program adds).
// Prints its figures; returns 0, or non-zero when a run did not complete.
int measureSendCommand(int runs, const QStringList& simArguments);

} // namespace kelvaro
