// SPDX-License-Identifier: GPL-3.0-or-later
#include "mail/MailTextModule.h"

#include "core/ProgramModule.h"

namespace kelvaro {

bool MailTextModule::load(QString* error)
{
    QString reason;
    // The cast must name the entry's exact signature; the static_assert in MailTextEntry.cpp holds
    // the exported function to the same type.
    m_fromInput = reinterpret_cast<MailTextFromInput>(programModuleEntry(
        QStringLiteral("kelvaro-mail-text.so"), kMailTextFromInputEntry, &reason));
    if (m_fromInput)
        return true;
    if (error)
        *error = QStringLiteral("the mail reader cannot be loaded: ") + reason;
    return false;
}

// Needs a load() that returned true, as m_fromInput is null until then.
MailText MailTextModule::fromInput(QIODevice& input) const
{
    MailText text;
    m_fromInput(&input, &text);
    return text;
}

} // namespace kelvaro
