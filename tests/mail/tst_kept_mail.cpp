// SPDX-License-Identifier: GPL-3.0-or-later
// What the gateway keeps of a mail does not depend on how the mail system
// hands it over: in pieces of any size, split anywhere (inside a CR LF, a
// boundary line, a header), the bytes kept are the same; and they stay
// within the bounds however long the mail.
#include "LargeMails.h"
#include "mail/KeptMail.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace kelvaro;

namespace {

QByteArray fixture(const QString& name)
{
    QFile file(QStringLiteral(KELVARO_MAIL_FIXTURES "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read fixture %s", qPrintable(file.fileName()));
    return file.readAll();
}

struct Kept
{
    QByteArray bytes;
    bool topHeadersCut = false;
    bool structureCut = false;
    bool textCut = false;
};

Kept keep(const QByteArray& mail, qsizetype piece)
{
    KeptMail kept;
    for (qsizetype at = 0; at < mail.size(); at += piece)
        kept.add(QByteArrayView(mail).sliced(at, std::min(piece, mail.size() - at)));
    kept.finish();
    return {kept.bytes(), kept.topHeadersCut(), kept.structureCut(), kept.textCut()};
}

// A text part after an attachment larger than what is kept of a text, in a
// multipart whose boundary lines end in blanks, with an epilogue.
QByteArray attachmentFirst()
{
    return "Subject:\r\nMIME-Version: 1.0\r\n"
           "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n"
           "preamble\r\n--b1 \r\n"
           "Content-Type: application/octet-stream\r\n"
           "Content-Disposition: attachment\r\n\r\n" +
           test::repeated("QUFBQUFBQUFBQUFB\r\n", 1024 * 1024) +
           "--b1\t\r\nContent-Type: text/plain; charset=UTF-8\r\n\r\nDB2 DOWN\r\n--b1--\r\n"
           "epilogue\r\n";
}

} // namespace

class TestKeptMail : public QObject
{
    Q_OBJECT

private slots:
    void sameInAnyPieces_data();
    void sameInAnyPieces();
    void bounds_data();
    void bounds();
};

void TestKeptMail::sameInAnyPieces_data()
{
    QTest::addColumn<QByteArray>("mail");
    const QStringList fixtures =
        QDir(QStringLiteral(KELVARO_MAIL_FIXTURES)).entryList({QStringLiteral("*.eml")});
    for (const QString& name : fixtures)
        QTest::newRow(qPrintable(name)) << fixture(name);
    QTest::newRow("text after a 1 MB attachment") << attachmentFirst();
    QTest::newRow("Subject past the bound") << test::foldedSubjectMail(300 * 1024);
    QTest::newRow("body line past the bound") << test::oneLineBodyMail(100 * 1024);
}

void TestKeptMail::sameInAnyPieces()
{
    QFETCH(QByteArray, mail);
    const Kept whole = keep(mail, mail.size() + 1);
    for (const qsizetype piece : {1, 2, 3, 1000, 4096}) {
        const Kept pieces = keep(mail, piece);
        QVERIFY2(pieces.bytes == whole.bytes,
                 qPrintable(QStringLiteral("pieces of %1").arg(piece)));
        QCOMPARE(pieces.topHeadersCut, whole.topHeadersCut);
        QCOMPARE(pieces.structureCut, whole.structureCut);
        QCOMPARE(pieces.textCut, whole.textCut);
    }
}

void TestKeptMail::bounds_data()
{
    QTest::addColumn<QByteArray>("mail");
    QTest::addColumn<bool>("topHeadersCut");
    QTest::addColumn<bool>("structureCut");
    QTest::addColumn<bool>("textCut");

    QByteArray manyParts = "Subject:\r\nContent-Type: multipart/mixed; boundary=p\r\n\r\n";
    manyParts += test::repeated("--p\r\nContent-Type: image/png\r\n\r\nx\r\n", 1024 * 1024);
    manyParts += "--p\r\nContent-Type: text/plain\r\n\r\nlate\r\n--p--\r\n";
    // clang-format off
    QTest::newRow("1,000,000 headers") << test::headersMail(1000000, true) << true << false << false;
    QTest::newRow("10 MB line") << test::oneLineBodyMail(10 * 1024 * 1024) << false << false << true;
    QTest::newRow("text after a 1 MB attachment") << attachmentFirst() << false << false << false;
    QTest::newRow("text after 1 MB of parts") << manyParts << false << true << false;
    // clang-format on
}

void TestKeptMail::bounds()
{
    QFETCH(QByteArray, mail);
    QFETCH(bool, topHeadersCut);
    QFETCH(bool, structureCut);
    QFETCH(bool, textCut);

    const Kept kept = keep(mail, 64 * 1024);
    QCOMPARE(kept.topHeadersCut, topHeadersCut);
    QCOMPARE(kept.structureCut, structureCut);
    QCOMPARE(kept.textCut, textCut);
    // Line ends the cut added and the boundary line after the text aside.
    QVERIFY2(kept.bytes.size() <= KeptMail::kHeaderBytes + KeptMail::kTextBytes + 1024,
             qPrintable(QString::number(kept.bytes.size())));
}

QTEST_GUILESS_MAIN(TestKeptMail)
#include "tst_kept_mail.moc"
