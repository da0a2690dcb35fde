// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "callhost/SendRecord.h"

#include <QString>
#include <QStringList>

namespace kelvaro {

// How a run ended: the exit status, the record, the signal the process
// must die by when one ended the call, and kelvaro-send's own notes, the
// lines its front puts on standard error after the run's boxes.
struct SendOutcome
{
    int exitStatus = 0;
    int signal = 0;
    SendRecord record;
    QStringList notes;

    // Ends the outcome: the status and the record's outcome word, and the
    // error, which is said as a note too.
    void finish(int status, const QString& outcomeName, const QString& error = QString());

    // A run that ended before any call: a command line that cannot be
    // read, a message or mail refused before the send request.
    static SendOutcome refused(int status, const QString& outcomeName, const QString& error,
                               const QString& refusal = QString(),
                               const QString& destination = QString());
};

} // namespace kelvaro
