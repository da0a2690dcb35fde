// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "callhost/RunOptions.h"

#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

namespace kelvaro {

// The options of the mail mode (kelvaro-send --mail).
struct MailOptions
{
    bool on = false;                  // --mail
    QString sender;                   // --sender; empty is the null sender
    QString queueId;                  // --queue-id
    std::optional<QString> allowList; // --allow FILE
    bool given = false;               // any of these
};

// What the command line asks for, every value already checked as strictly
// as the settings dialog checks what is typed into it.
struct SendOptions : RunOptions
{
    std::optional<QString> destination; // --to, as given

    bool quiet = false; // no status texts
    bool json = false;  // one JSON record on standard output

    QStringList messageWords;      // joined by one space
    bool messageFromStdin = false; // "-", or the mail mode: the message is standard input

    MailOptions mail;

    // What the devices are like, instead of a message (--status, --check).
    enum class DeviceReport { None, Status, Check };
    DeviceReport deviceReport = DeviceReport::None;

    // True when a message is to be sent (not only settings saved).
    bool sends() const { return destination.has_value(); }
};

} // namespace kelvaro
