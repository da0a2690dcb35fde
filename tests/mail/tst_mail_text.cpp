// SPDX-License-Identifier: GPL-3.0-or-later
#include "mail/MailText.h"

#include <QFile>
#include <QTest>

using namespace kelvaro;

namespace {

// Hands mails to MailText::fromMail and checks the text it takes, where it took it from and what
// it says on failure. The rows of fromMail_data() name files that fixture() reads from the fixture
// directory, while those of notAMail_data() hold the bytes themselves. A row expects either a text
// with its source, or a failure with no text and the source None. A file that cannot be opened
// ends the whole program through qFatal, since an empty array would pass for a mail without
// content and blur the cause.
QByteArray fixture(const QString& name)
{
    // KELVARO_MAIL_FIXTURES must be defined as a string literal, because it is joined to "/" while
    // compiling.
    QFile file(QStringLiteral(KELVARO_MAIL_FIXTURES "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read fixture %s", qPrintable(file.fileName()));
    return file.readAll();
}

const QString kNoTextPart =
    QStringLiteral("the mail has no Subject and no text/plain part to take the message from");

} // namespace

class TestMailText : public QObject
{
    Q_OBJECT

private slots:
    void fromMail_data();
    void fromMail();
    void notAMail_data();
    void notAMail();
};

void TestMailText::fromMail_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<MailText::Source>("source");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("failure");

    using S = MailText::Source;
    // Rows that expect a text carry this as their failure, and fromMail() derives the expected
    // isValid() from it.
    const QString ok;
    // clang-format off
    QTest::newRow("ISO-2022-JP encoded-word subject") << "iso-2022-jp-subject.eml" << S::Subject << QStringLiteral("ＷＥＢ０１　ダウン") << ok;
    // The minus has to arrive as U+FF0D. The encoder has a code for that character but refuses
    // U+2212, the other minus a decoder may yield.
    QTest::newRow("ISO-2022-JP minus as the table's －") << "iso-2022-jp-minus.eml" << S::Subject << QStringLiteral("ＡＢ\uFF0D１") << ok;
    // The line fold between two encoded words is no part of the text, so the halves join without a
    // space.
    QTest::newRow("subject folded over two encoded words") << "iso-2022-jp-folded.eml" << S::Subject << QStringLiteral("ディスクマンパイ") << ok;
    QTest::newRow("Windows-31J subject") << "windows-31j-subject.eml" << S::Subject << QStringLiteral("アイ\uFF0D１") << ok;
    // A character whose bytes are split between two pieces can be read only if the pieces are
    // joined as bytes before they are decoded.
    QTest::newRow("subject cut inside a character") << "utf-8-split-subject.eml" << S::Subject << QStringLiteral("ＤＢ２　テイシ") << ok;
    QTest::newRow("raw ISO-2022-JP in the subject") << "iso-2022-jp-raw-subject.eml" << S::Subject << QStringLiteral("テスト") << ok;
    QTest::newRow("raw UTF-8 subject") << "utf-8-raw-subject.eml" << S::Subject << QStringLiteral("テスト１") << ok;
    // Half-width kana, small letters and the ASCII space stay as they are: nothing is widened at
    // this stage, although the encoder would refuse them.
    QTest::newRow("UTF-8 Q-encoded subject") << "utf-8-q-subject.eml" << S::Subject << QStringLiteral("ﾃｽﾄ ok") << ok;
    QTest::newRow("no subject, UTF-8 base64 body") << "utf-8-base64-body.eml" << S::Body << QStringLiteral("ディスク満杯 web01") << ok;
    // A Subject that is blank counts as none, so the body is used.
    QTest::newRow("blank subject, CR LF body") << "empty-subject-crlf.eml" << S::Body << QStringLiteral("DISK FULL ON DB2") << ok;
    QTest::newRow("multipart/alternative, quoted-printable") << "multipart-alternative.eml" << S::Body << QStringLiteral("バックアップ失敗") << ok;
    QTest::newRow("mixed around alternative, PDF attached") << "multipart-mixed-nested.eml" << S::Body << QStringLiteral("バックアップ失敗") << ok;
    // Code page 932 maps the minus to U+FF0D, where a strict Shift_JIS table gives U+2212.
    QTest::newRow("Shift_JIS read as code page 932") << "shift-jis-body.eml" << S::Body << QStringLiteral("アイ\uFF0D１") << ok;
    QTest::newRow("Windows-31J half-width kana") << "windows-31j-body.eml" << S::Body << QStringLiteral("ﾃｽﾄ　ﾊﾟｹｯﾄ") << ok;
    QTest::newRow("2 KB body") << "body-2kb.eml" << S::Body << QStringLiteral("ＣＰＵ　９９％") << ok;
    // A NUL ends no text: it stays, and the message check refuses it.
    QTest::newRow("raw NUL in the subject") << "nul-raw-subject.eml" << S::Subject << QStringLiteral("TE") + QChar(0) + QStringLiteral("ST") << ok;
    // Unfolding takes away the line break but keeps the blank that begins the next line, hence the
    // single space after the NUL.
    QTest::newRow("NUL before a folded line") << "nul-folded-subject.eml" << S::Subject << QStringLiteral("DISK") + QChar(0) + QStringLiteral(" FULL") << ok;
    QTest::newRow("NUL in a B-encoded word") << "nul-b-encoded-subject.eml" << S::Subject << QStringLiteral("TE") + QChar(0) + QStringLiteral("ST") << ok;
    QTest::newRow("NUL in a Q-encoded ISO-2022-JP word") << "nul-q-encoded-subject.eml" << S::Subject << QStringLiteral("テス") + QChar(0) + QStringLiteral("ト") << ok;
    QTest::newRow("NUL in the body") << "nul-body.eml" << S::Body << QStringLiteral("DB2") + QChar(0) + QStringLiteral("DOWN") << ok;
    QTest::newRow("HTML only") << "html-only.eml" << S::None << QString() << kNoTextPart;
    QTest::newRow("text only as an attachment") << "text-attachment-only.eml" << S::None << QString() << kNoTextPart;
    // A text part that is there but empty gets its own message, unlike a mail with no usable text
    // part at all.
    QTest::newRow("empty subject and body") << "empty-subject-empty-body.eml" << S::None << QString() << QStringLiteral("the mail has no Subject and its text is empty");
    QTest::newRow("unknown charset") << "unknown-charset.eml" << S::None << QString() << QStringLiteral("the mail's text is in a charset this gateway cannot read (x-no-such-charset)");
    // The label is the sender's text: no control character of it reaches the bounce or the log.
    QTest::newRow("ESC in the charset label") << "escape-in-charset.eml" << S::None << QString() << QStringLiteral("the mail's text is in a charset this gateway cannot read (\\x1B[31mEVIL\\\\\\x1B[0m)");
    // clang-format on
}

void TestMailText::fromMail()
{
    QFETCH(QString, file);
    QFETCH(MailText::Source, source);
    QFETCH(QString, text);
    QFETCH(QString, failure);

    const MailText mail = MailText::fromMail(fixture(file));
    // QCOMPARE leaves the test at the first mismatch, so a wrong text is reported ahead of a wrong
    // failure or source.
    QCOMPARE(mail.text(), text);
    QCOMPARE(mail.failure(), failure);
    QCOMPARE(mail.source(), source);
    // Validity and failure must agree: a mail is valid exactly when it reports no failure.
    QCOMPARE(mail.isValid(), failure.isEmpty());
}

void TestMailText::notAMail_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::newRow("nothing") << QByteArray();
    // Neither line has the form of a header, and the input is refused instead of being taken for a
    // body.
    QTest::newRow("plain text") << QByteArray("disk full on db2\nsecond line\n");
}

void TestMailText::notAMail()
{
    QFETCH(QByteArray, input);
    const MailText mail = MailText::fromMail(input);
    QVERIFY(!mail.isValid());
    QCOMPARE(mail.failure(), QStringLiteral("the input is not a mail message"));
}

QTEST_GUILESS_MAIN(TestMailText)
#include "tst_mail_text.moc"
