// SPDX-License-Identifier: GPL-3.0-or-later
// The text of a mail from any bytes at all, and what it leads to. A text
// found is not empty and trimmed; a mail without one says why. The page
// the message check accepts from the text, converted as kelvaro-send
// converts it, holds no NUL and no control character. The mail log's
// record of a mail that gives no text holds no control character that is
// not escaped.
#include "FuzzCheck.h"
#include "mail/MailCallRecord.h"
#include "mail/MailText.h"
#include "message/MessageEncoder.h"
#include "message/TextConversion.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstdint>

using namespace kelvaro;
using kelvaro::fuzz::check;

namespace {

bool isControl(QChar c)
{
    return c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F);
}

bool holdsControl(const QString& text)
{
    return std::any_of(text.begin(), text.end(), isControl);
}

QString shown(const QString& text)
{
    QString hex;
    for (const QChar c : text)
        hex += QStringLiteral("%1 ").arg(unsigned(c.unicode()), 4, 16, QChar(u'0'));
    return hex.trimmed();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const MailText mail = MailText::fromMail(bytes);

    if (!mail.isValid()) {
        check(mail.source() == MailText::Source::None, QStringLiteral("a source without a text"));
        check(mail.text().isEmpty(), QStringLiteral("a text with a failure"));
        check(!mail.failure().isEmpty(), QStringLiteral("no text and no reason"));
        MailCallRecord record;
        record.queueId = QStringLiteral("4QZ1");
        record.sender = QStringLiteral("ops@example.org");
        record.destination = QStringLiteral("0312345678");
        record.outcome = MailCallRecord::Outcome::Bounced;
        record.reason = mail.failure();
        check(!holdsControl(record.text()),
              QStringLiteral("a control character in the record: ") + shown(record.text()));
        return 0;
    }

    const QString text = mail.text();
    check(mail.failure().isEmpty(), QStringLiteral("a failure with a text"));
    check(!text.isEmpty(), QStringLiteral("an empty text found"));
    check(text == text.trimmed(), QStringLiteral("a text not trimmed: ") + shown(text));

    const TextConversion::Result converted = TextConversion::convert(text);
    MessageResults results;
    EncodeMessage(converted.text, results);
    if (results.MessageCheckResult != QLatin1String("Nothing"))
        return 0;
    check(!converted.text.isEmpty(), QStringLiteral("an empty page accepted"));
    check(!converted.text.contains(QChar(0)) && !holdsControl(converted.text),
          QStringLiteral("a control character in an accepted page: ") + shown(converted.text));
    return 0;
}
