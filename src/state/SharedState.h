// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "message/MessageResults.h"

#include <QString>
#include <array>

namespace kelvaro {

// The program-wide variables through which the windows of tonsend
// cooperate. One instance lives for the whole run and every window is
// handed the same one; the timers and the abort button talk to a running
// call only through it. At start every number is 0 and every text empty.
struct SharedState : MessageResults
{
    // Message handed from the main window to the send call
    // (MessageCheckResult, MessageMode, MessageCodes come from MessageResults).
    QString MessageText;
    QString CenterDialNumber;
    QString DestinationNumber;

    // Call settings, copied from the store at the start of every call.
    qint16 PortNumberSetting = 0;
    QString LineKindSetting;
    QString OutsideNumberSetting;
    QString SharpPlusSetting;
    std::array<QString, 2> AddATSetting;     // indices 0..1
    std::array<qint16, 6> WaitTimeSetting{}; // indices 1..5 used
    QString DialCommand;

    // Run state of the send call.
    qint16 AbortRequested = 0;       // -1: the call is to stop
    qint16 StepNumber = 0;           // 0..5: the WaitMarks entry the wait timer marks
    std::array<bool, 6> WaitMarks{}; // indices 0..5
    qint16 WaitDone = 0;             // -1 once the settle timer has ticked
    qint16 TimeoutCount = 0;         // seconds left of the current timed exchange
    bool ExchangeResult = false;     // outcome of the last retried exchange
    QString ModemReply;
    QString DialString;
    QString ConnectState;  // "" or "Connect"
    qint16 OpenedPort = 0; // port of the last successful open, 0 before

    // Shared by several windows.
    qint16 BoxAnswer = 0;   // 1 OK, 6 Yes, 7 No
    qint16 DialogReady = 0; // 0 while the settings dialog loads, -1 once active
    int LoopIndex = 0;
};

} // namespace kelvaro
