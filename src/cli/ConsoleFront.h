// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "callhost/HeadlessCall.h"
#include "cli/ConsoleBoxes.h"
#include "cli/SignalInterruptions.h"

#include <QStringList>

class QTextStream;

namespace kelvaro {

struct SendOptions;

// The terminal side of a headless call: its boxes and status texts as
// lines on standard error, the signals that interrupt it, and the notes it
// leaves.
class ConsoleFront
{
public:
    ConsoleFront(const SendOptions& options, QTextStream& err,
                 ConsoleBoxes::Lines lines = ConsoleBoxes::Lines::Boxes);

    HostFront hostFront();
    // Each note as "kelvaro-send: <note>", but for those in `except`; a note
    // may quote outside text (a path, a character), so it is escaped.
    void printNotes(const QStringList& notes, const QStringList& except = {}) const;

private:
    const SendOptions& m_options;
    QTextStream& m_err;
    ConsoleBoxes m_boxes;
    SignalInterruptions m_interruptions;
};

} // namespace kelvaro
