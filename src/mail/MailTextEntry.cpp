// SPDX-License-Identifier: GPL-3.0-or-later
// The entry point of kelvaro-send's mail module (MailTextModule loads it):
// MailText::fromMail behind a name without C++ mangling.

#include "mail/MailText.h"

#include <QtGlobal>

extern "C" Q_DECL_EXPORT void kelvaroMailTextFromMail(const QByteArray* mail,
                                                      kelvaro::MailText* text)
{
    *text = kelvaro::MailText::fromMail(*mail);
}
