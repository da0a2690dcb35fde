// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/Command.h"

namespace kelvaro {

// kelvaro-send --save without --to: stores the settings given (after the
// store's first-run values) and ends.
class SaveCommand : public Command
{
public:
    SendOutcome execute(const SendOptions& options, Console& console) override;
};

} // namespace kelvaro
