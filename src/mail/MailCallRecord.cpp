// SPDX-License-Identifier: GPL-3.0-or-later
#include "mail/MailCallRecord.h"

#include "core/EscapedText.h"

#include <syslog.h>

namespace kelvaro {

namespace {

QString outcomeName(MailCallRecord::Outcome outcome)
{
    switch (outcome) {
    case MailCallRecord::Outcome::Sent:
        return QStringLiteral("sent");
    case MailCallRecord::Outcome::Deferred:
        return QStringLiteral("deferred");
    case MailCallRecord::Outcome::Bounced:
        return QStringLiteral("bounced");
    }
    // Reached only with a value outside the enum, since each enumerator returns above; the name is
    // then empty.
    return QString();
}

} // namespace

QString MailCallRecord::text() const
{
    // With reason "busy" and mayHaveArrived set, detail becomes "busy; the message may have
    // arrived" and the outcome reads "deferred (busy; the message may have arrived)". With
    // neither, the outcome stands without brackets.
    QString detail = reason;
    if (mayHaveArrived) {
        if (!detail.isEmpty())
            detail += QStringLiteral("; ");
        detail += QStringLiteral("the message may have arrived");
    }
    QString outcomeText = outcomeName(outcome);
    if (!detail.isEmpty())
        outcomeText += QStringLiteral(" (%1)").arg(detail);
    // Postfix's own mark for a mail that has no queue file.
    const QString id = queueId.isEmpty() ? QStringLiteral("NOQUEUE") : queueId;
    const QString connect = connectTime.isEmpty() ? QStringLiteral("-") : connectTime;
    // One arg() call with all five values fills the places in a single pass, so a "%2" inside a
    // reason or an address stays as text; chained calls would replace it. The reason is escaped
    // here as part of outcomeText, while connect goes in as it is.
    QString line = QStringLiteral("%1: outcome=%2, connect=%3, to=%4, from=<%5>")
                       .arg(escapedText(id), escapedText(outcomeText), connect,
                            escapedText(destination), escapedText(sender));
    if (!devices.isEmpty())
        line += QStringLiteral(", devices=") + escapedText(devices);
    if (!fitted.isEmpty())
        line += QStringLiteral(", fitted=") + escapedText(fitted);
    return line;
}

int MailCallRecord::priority() const
{
    return outcome == Outcome::Sent ? LOG_INFO : LOG_WARNING;
}

} // namespace kelvaro
