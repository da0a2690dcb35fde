// SPDX-License-Identifier: GPL-3.0-or-later
#include "callhost/SendOutcome.h"

namespace kelvaro {

// Ends a run's outcome by putting the status in both the outcome and its record, so that the two
// agree. Notes are only added to: a second call with an error keeps the first one's text.
void SendOutcome::finish(int status, const QString& outcomeName, const QString& error)
{
    exitStatus = status;
    record.exitStatus = status;
    record.outcome = outcomeName;
    record.error = error;
    if (!error.isEmpty())
        notes << error;
}

SendOutcome SendOutcome::refused(int status, const QString& outcomeName, const QString& error,
                                 const QString& refusal, const QString& destination)
{
    SendOutcome outcome;
    outcome.record.destination = destination;
    outcome.record.refusal = refusal;
    outcome.finish(status, outcomeName, error);
    return outcome;
}

} // namespace kelvaro
