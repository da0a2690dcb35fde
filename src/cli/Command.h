// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "callhost/SendOutcome.h"

class QTextStream;

namespace kelvaro {

struct SendOptions;

// Where a command speaks: the listing and the JSON record on standard
// output, boxes, status texts and notes on standard error.
struct Console
{
    QTextStream& out;
    QTextStream& err;
};

// One of kelvaro-send's commands, picked by the options given (send a
// message, store settings, page for a mail). A command with options of its
// own declares them and reads them into SendOptions for the one parser
// (SendCommandLine); execute() runs it. The run's end, the JSON record and
// death by a signal, is the caller's.
class Command
{
public:
    virtual ~Command() = default;
    virtual SendOutcome execute(const SendOptions& options, Console& console) = 0;
};

} // namespace kelvaro
