// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace kelvaro {

// tonsend's choice of what of the send call's diagnostics (lcCall) reaches
// standard error: each message as a line of its own after the program's
// name, as command-line tools say it ("tonsend: /dev/ttyS0: Permission
// denied"), beside the box that shows it. Every other message goes to the
// handler that was there before. QT_LOGGING_RULES can still turn the
// category off.
void printCallDiagnostics(const QString& programName);

} // namespace kelvaro
