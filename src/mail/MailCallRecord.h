// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace kelvaro {

// What one mail to a pager came to, as one line for the mail log and
// standard error, what matters first: Postfix keeps only the first 100
// characters of a delivered command's output, so a long sender must not
// push the outcome out of it:
// "QUEUEID: outcome=deferred (reason), connect=mm:ss, to=NUMBER,
// from=<sender>, devices=..., fitted=...". Every value that came from
// outside is written escaped (core/EscapedText.h).
struct MailCallRecord
{
    // As the mail system goes on with the mail: sent, kept to be tried
    // again later, or returned to its sender.
    enum class Outcome { Sent, Deferred, Bounced };

    QString queueId; // empty: the mail did not come from a queue
    QString sender;  // the envelope sender; empty is the null sender
    QString destination;
    Outcome outcome = Outcome::Deferred;
    QString reason;      // why it was not sent
    QString connectTime; // "mm:ss" when the call completed
    // The message's codes were keyed before the call failed, so the message
    // centre may hold it and the retry may page twice.
    bool mayHaveArrived = false;
    // The devices tried and how each ended; empty: the line leaves it out.
    QString devices;
    // What fitting the text to the pager did; empty: it was not fitted.
    QString fitted;

    QString text() const;
    // A syslog(3) priority: info when sent, warning otherwise.
    int priority() const;
};

} // namespace kelvaro
