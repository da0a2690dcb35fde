// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/SaveCommand.h"

#include "cli/ConsoleFront.h"
#include "cli/SendOptions.h"

namespace kelvaro {

// Runs saveOnly on the headless call, reporting through a console front, then prints the notes and
// returns the outcome unchanged.
SendOutcome SaveCommand::execute(const SendOptions& options, Console& console)
{
    ConsoleFront front(options, console.err);
    HeadlessCall call(options, front.hostFront());
    const SendOutcome outcome = call.saveOnly();
    front.printNotes(outcome.notes);
    return outcome;
}

} // namespace kelvaro
