// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

class QIODevice;

namespace kelvaro {

class KeptMail;

// The text a page is made from, read out of one RFC 5322 mail: the Subject,
// or, when the Subject is empty, the first non-empty line of the first
// text/plain part that is not an attachment. Headers and body are decoded
// from their charset and transfer encoding. A mail that gives no text says
// why, in words a bounce can carry. A mail of any length is read, but only
// what KeptMail keeps of it: 256 KiB of headers, 64 KiB of its text.
class MailText
{
public:
    enum class Source { None, Subject, Body };
    // Why the text may not be the whole mail's: what it came from, or what
    // could have told where it comes from, passed a bound.
    enum class Cut { None, Subject, Headers, Text };

    static MailText fromMail(const QByteArray& mail);
    // The mail read to the end of the input, a piece at a time.
    static MailText fromInput(QIODevice& input);

    bool isValid() const { return m_source != Source::None; }
    Source source() const { return m_source; }
    // Trimmed of surrounding white space; empty when not valid. A NUL of
    // the mail ends nothing: it stays as U+0000, a character without a code
    // that the message check refuses with its place.
    QString text() const { return m_text; }
    // Why the mail gives no text; empty when valid.
    QString failure() const { return m_failure; }
    // The input could not be read to its end: a fault of the system, not
    // of the mail.
    bool inputFailed() const { return m_inputFailed; }

    // A text of a mail that passed a bound is the beginning of it; a
    // failure may be one the whole mail would not give.
    Cut cut() const { return m_cut; }
    // Why, in English; empty when not cut. (Set in the module: kelvaro-send
    // reaches only what this header defines.)
    QString cutReason() const { return m_cutReason; }

private:
    static MailText fromKept(const KeptMail& kept);
    void setCut(Cut cut);

    Source m_source = Source::None;
    QString m_text;
    QString m_failure;
    Cut m_cut = Cut::None;
    QString m_cutReason;
    bool m_inputFailed = false;
};

} // namespace kelvaro
