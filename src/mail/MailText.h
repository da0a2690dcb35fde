// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

namespace kelvaro {

// The text a page is made from, read out of one RFC 5322 mail: the Subject,
// or, when the Subject is empty, the first non-empty line of the first
// text/plain part that is not an attachment. Headers and body are decoded
// from their charset and transfer encoding. A mail that gives no text says
// why, in words a bounce can carry.
class MailText
{
public:
    enum class Source { None, Subject, Body };

    static MailText fromMail(const QByteArray& mail);

    bool isValid() const { return m_source != Source::None; }
    Source source() const { return m_source; }
    // Trimmed of surrounding white space; empty when not valid. A NUL of
    // the mail ends nothing: it stays as U+0000, a character without a code
    // that the message check refuses with its place.
    QString text() const { return m_text; }
    // Why the mail gives no text; empty when valid.
    QString failure() const { return m_failure; }

private:
    Source m_source = Source::None;
    QString m_text;
    QString m_failure;
};

} // namespace kelvaro
