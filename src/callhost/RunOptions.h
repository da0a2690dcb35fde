// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <chrono>
#include <optional>

namespace kelvaro {

// What a headless run asks of its settings and records, every value
// already checked as strictly as the settings dialog checks what is typed
// into it. The settings given hold for this run only, unless `save`.
struct RunOptions
{
    std::optional<int> centre; // position in the centre list
    std::optional<int> port;   // COMn: n
    // The devices to page on, in the order given; the first is the one
    // behind the port (--device, once or more).
    QStringList devices;
    std::optional<int> lineKind;                 // 0 to 5
    std::optional<std::array<QString, 5>> waits; // waits 1 to 5 as typed
    std::optional<QString> logPath;              // instead of the send log

    bool save = false;      // store the settings given
    bool noHistory = false; // leave the recent list alone
    bool dryRun = false;    // list the call's lines; open and write nothing
    bool exact = false;     // no text conversion: only the table's characters
    bool fit = false;       // a converted text that is no page is fitted, not refused

    // While every device is busy, how long to try again (--wait-port).
    std::chrono::milliseconds portWait{0};
    // How long a device that failed in a way that points at the modem is
    // tried last (--rest); zero: never.
    std::chrono::milliseconds rest{std::chrono::minutes(10)};

    // True when a setting of the store is given for this run.
    bool givesSettings() const { return port || !devices.isEmpty() || lineKind || waits; }
};

} // namespace kelvaro
