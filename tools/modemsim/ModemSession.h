// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "modemsim/CallRecord.h"
#include "modemsim/CommandLineReader.h"
#include "modemsim/FaultRule.h"
#include "modemsim/HayesInterpreter.h"
#include "modemsim/SimOptions.h"

#include <QByteArray>
#include <QStringList>
#include <chrono>
#include <optional>
#include <vector>

namespace kelvaro::modemsim {

// Bytes the modem sends some time after the command line came in.
struct TimedOutput
{
    std::chrono::milliseconds after{0};
    QByteArray bytes;
    bool endsReply = false; // the modem reads on once these have gone out
};

// What the modem does with the input up to one command line.
struct ModemAnswer
{
    QByteArray echo;                  // goes out at once, before anything else
    std::optional<QByteArray> line;   // the command line with its CR; none when input ran out first
    QStringList notes;                // events for the traffic log, after the line
    std::vector<TimedOutput> outputs; // in the order they go out
    std::optional<CallRecord> record; // a call that this line ended
    bool vanish = false;              // the device goes away instead of answering
};

// The modem and the message centre as the other side of the port sees them,
// without the device or the clock: bytes in; echo, replies with their times
// and call records out. It lives as long as the program: fault rules and
// --vanish-after count the lines of every connection.
class ModemSession
{
public:
    explicit ModemSession(const SimOptions& options);

    // A new opening of the device: the modem's defaults, nothing half read.
    void deviceOpened();
    // Reads input up to the end of the next command line that is not blank
    // and answers it; what follows stays in input for the next call. While
    // a reply's outputs have not all gone out, the modem reads nothing more.
    ModemAnswer take(QByteArray& input);
    // Ends the call in progress ("hang-up", "stopped"); none when nothing was dialled.
    std::optional<CallRecord> endCall(const QString& ended);

private:
    void answer(const CommandLine& raw, ModemAnswer& answer);

    std::vector<FaultRule> m_faults;
    std::chrono::milliseconds m_dialPerDigit;
    std::chrono::milliseconds m_replyDelay;
    int m_vanishAfter = 0;
    HayesInterpreter m_modem;
    CommandLineReader m_reader;
    std::vector<Dial> m_dials;
    int m_callCount = 0;
    int m_commandCount = 0;
    QString m_lastCommand;
    QString m_lastReply;
};

} // namespace kelvaro::modemsim
