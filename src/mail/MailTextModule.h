// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "mail/MailText.h"

#include <QString>

namespace kelvaro {

// The mail module's entry: MailText::fromInput behind a name without C++
// mangling.
using MailTextFromInput = void (*)(QIODevice* input, MailText* text);
inline constexpr const char* kMailTextFromInputEntry = "kelvaroMailTextFromInput";

// MailText's reading of a mail, loaded on demand from kelvaro-send's mail
// module (programModuleEntry): GMime and the libraries it needs are loaded
// only by the mail mode.
class MailTextModule
{
public:
    // False, with the reason, when the module cannot be loaded.
    bool load(QString* error);
    // After load(): the text of the mail, read to the end of the input.
    MailText fromInput(QIODevice& input) const;

private:
    MailTextFromInput m_fromInput = nullptr;
};

} // namespace kelvaro
