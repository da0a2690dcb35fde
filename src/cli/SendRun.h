// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

class QTextStream;

namespace kelvaro {

struct SendOptions;
struct SendOutcome;

// The whole of kelvaro-send for its arguments: parse, read the message,
// send (or list, or store), print the record, and return the exit status;
// dies by the signal that interrupted a call.
int runSendCommand(const QStringList& arguments);

// The end of every run: the JSON record when asked for, then death by the
// signal that ended the call, or the exit status.
int endRun(const SendOptions& options, const SendOutcome& outcome, QTextStream& out);

} // namespace kelvaro
