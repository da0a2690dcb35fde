// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/Command.h"

namespace kelvaro {

// kelvaro-send --to NUMBER MESSAGE...: the message from the words or from
// standard input ("-"), sent on the headless call (or listed, --dry-run).
class SendCommand : public Command
{
public:
    SendOutcome execute(const SendOptions& options, Console& console) override;
};

} // namespace kelvaro
