// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "callhost/HeadlessCall.h"
#include "cli/ConsoleBoxes.h"
#include "cli/SignalInterruptions.h"

#include <QString>
#include <QStringList>
#include <QStringView>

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

    // What starts each line of the program's own on standard error.
    static QString notePrefix();
    // A note as such a line: "kelvaro-send: <note>". A note may quote
    // outside text (a path, a character), so it is escaped.
    static QString noteLine(QStringView note);

    HostFront hostFront();
    // Each note as its line, but for those in `except`.
    void printNotes(const QStringList& notes, const QStringList& except = {}) const;

private:
    const SendOptions& m_options;
    QTextStream& m_err;
    ConsoleBoxes m_boxes;
    SignalInterruptions m_interruptions;
};

} // namespace kelvaro
