// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "modemsim/ModemSession.h"
#include "modemsim/PseudoTerminal.h"
#include "modemsim/SimOptions.h"
#include "modemsim/TrafficLog.h"

#include <QByteArray>
#include <QFile>
#include <chrono>
#include <vector>

namespace kelvaro::modemsim {

// The device and the clock around the modem's session. The event loop: one poll over a signalfd and
// either the master (while a peer holds the device) or the inotify watch (while nobody does).
// Nothing spins: with no peer the loop sleeps until the device is opened.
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

    int setUp(); // a sysexits.h status
    int pollTimeoutMs() const;
    void peerArrived();
    void peerLeft();
    void processInput();
    void carryOut(ModemAnswer answer);
    void schedule(Clock::time_point at, QByteArray bytes, bool endsReply);
    void sendDue(bool everything);
    void endCall(const QString& ended);
    void publish(const CallRecord& record);

    SimOptions m_options;
    PseudoTerminal m_pty;
    ModemSession m_session;
    TrafficLog m_log;
    QFile m_records;
    int m_signals = -1;
    bool m_running = true;
    bool m_peer = false;
    bool m_busy = false; // a reply is on its way; further input waits
    QByteArray m_input;
    std::vector<Output> m_queue;
};

} // namespace kelvaro::modemsim
