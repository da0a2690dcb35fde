// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "modemsim/HayesInterpreter.h"
#include "modemsim/PseudoTerminal.h"
#include "modemsim/SimOptions.h"
#include "modemsim/TrafficLog.h"

#include <QByteArray>
#include <QFile>
#include <chrono>
#include <vector>

namespace kelvaro::modemsim {

// The event loop: one poll over a signalfd and either the master (while a
// peer holds the device) or the inotify watch (while nobody does). Nothing
// spins: with no peer the loop sleeps until the device is opened.
class ModemSimulator
{
public:
    explicit ModemSimulator(SimOptions options);
    int run();

private:
    using Clock = std::chrono::steady_clock;
    struct Output
    {
        Clock::time_point at;
        QByteArray bytes;
        bool endsReply = false;
    };

    bool setUp();
    int pollTimeoutMs() const;
    void peerArrived();
    void peerLeft();
    void processInput();
    void handleLine(const QByteArray& raw, bool overflow);
    void schedule(Clock::time_point at, QByteArray bytes, bool endsReply);
    void sendDue(bool everything);
    void endCall(const QString& ended);

    SimOptions m_options;
    PseudoTerminal m_pty;
    HayesInterpreter m_modem;
    TrafficLog m_log;
    QFile m_records;
    int m_signals = -1;
    bool m_running = true;
    bool m_peer = false;
    bool m_busy = false; // a reply is on its way; further input waits
    QByteArray m_input;
    QByteArray m_line;
    bool m_lineOverflow = false;
    std::vector<Output> m_queue;
    std::vector<Dial> m_dials;
    int m_callCount = 0;
    int m_commandCount = 0;
};

} // namespace kelvaro::modemsim
