// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "modemsim/HayesInterpreter.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace kelvaro::modemsim {

// What the message centre made of one telephone call: printed as one line of
// JSON per call.
struct CallRecord
{
    int call = 0;
    QString result;      // "complete", "incomplete" or "invalid"
    QString error;       // why it is not complete; "" when it is
    QString ended;       // "hang-up", "ATH", "ATZ", "no carrier", "vanished", "stopped"
    QString centre;      // first dial string
    QString destination; // second dial string
    QString mode;        // "CHR" or "NUM" from the setup codes; "" when not keyed
    QString message;     // decoded text, as far as it could be read
    QString keyed;       // every character keyed after the destination number
    std::vector<Dial> dials;
    QString lastCommand; // the call's last command line, without its CR
    QString lastReply;   // the modem's answer to it, lines joined by a space; "" for none

    QByteArray toJsonLine() const;
};

} // namespace kelvaro::modemsim
