// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <chrono>
#include <optional>

namespace kelvaro {

// What the command line asks for, every value already checked as strictly
// as the settings dialog checks what is typed into it.
struct SendOptions
{
    std::optional<QString> destination;          // --to, as given
    std::optional<int> centre;                   // --centre: position in the centre list
    std::optional<int> port;                     // --port COMn: n
    std::optional<QString> device;               // --device: the device behind the port
    std::optional<int> lineKind;                 // --line-kind: 0 to 5
    std::optional<std::array<QString, 5>> waits; // --waits: waits 1 to 5 as typed
    std::optional<QString> logPath;              // --log: instead of the send log

    bool save = false;                     // store the settings given
    bool noHistory = false;                // leave the recent list alone
    bool quiet = false;                    // no status texts
    bool json = false;                     // one JSON record on standard output
    bool dryRun = false;                   // list the call's lines; open and write nothing
    bool exact = false;                    // no text conversion: only the table's characters
    std::chrono::milliseconds portWait{0}; // --wait-port

    QStringList messageWords;      // joined by one space
    bool messageFromStdin = false; // "-": the message is standard input

    // True when a setting of the store is given for this run.
    bool givesSettings() const { return port || device || lineKind || waits; }
    // True when a message is to be sent (not only settings saved).
    bool sends() const { return destination.has_value(); }
};

} // namespace kelvaro
