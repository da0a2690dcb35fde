// SPDX-License-Identifier: GPL-3.0-or-later
// The entry point of kelvaro-send's mail module (MailTextModule loads it):
// MailText::fromInput behind a name without C++ mangling.

#include "mail/MailText.h"
#include "mail/MailTextModule.h"

#include <QtGlobal>
#include <type_traits>

extern "C" Q_DECL_EXPORT void kelvaroMailTextFromInput(QIODevice* input, kelvaro::MailText* text)
{
    *text = kelvaro::MailText::fromInput(*input);
}

static_assert(std::is_same_v<decltype(&kelvaroMailTextFromInput), kelvaro::MailTextFromInput>);
