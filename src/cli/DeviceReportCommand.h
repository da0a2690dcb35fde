// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/Command.h"

#include <QStringList>

namespace kelvaro {

// kelvaro-send --status and --check: what each device of the run's
// selection (--device and --port, else the stored modem pool) is like.
// Neither sends a message nor writes anything of the store.
class DeviceReportCommand : public Command
{
public:
    SendOutcome execute(const SendOptions& options, Console& console) override;

    // --status: one line a device: free, busy and by whom, denied,
    // missing, and resting until when and why. Exits 0.
    static int printStatus(const QStringList& devices, QTextStream& out);
    // --check: each device's findings, then its answer to AT; never dials.
    // Exits 69 when a device is missing or denied, else 75 when one is
    // busy, silent or answers ERROR, else 0.
    static int printCheck(const QStringList& devices, QTextStream& out);
};

} // namespace kelvaro
