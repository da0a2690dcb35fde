// SPDX-License-Identifier: GPL-3.0-or-later
#include "mail/AllowedSenders.h"

#include <QTemporaryDir>
#include <QTest>

using namespace kelvaro;

namespace {

// Puts a list of allowed mail senders through AllowedSenders::parse, allows and load. The rows of
// allows_data() are all asked of this one list, which allows() parses anew for each row, while the
// rows of refusesBadLines_data() bring their own content. The list mixes a comment, an empty line,
// an address, a whole domain set in blanks and ended by CR LF, and an address with capitals, so
// parse has to cope with each of these before a row can pass.
const QByteArray kList = "# monitoring hosts\n"
                         "nagios@mon.example.org\n"
                         "\n"
                         "  @Ops.Example.ORG  \r\n"
                         "Backup@Example.Net\n";

} // namespace

class TestAllowedSenders : public QObject
{
    Q_OBJECT

private slots:
    void allows_data();
    void allows();
    void refusesBadLines_data();
    void refusesBadLines();
    void missingFileSaysWhich();
};

void TestAllowedSenders::allows_data()
{
    QTest::addColumn<QString>("sender");
    QTest::addColumn<bool>("allowed");

    // clang-format off
    QTest::newRow("listed address") << "nagios@mon.example.org" << true;
    QTest::newRow("listed address, other case") << "NAGIOS@Mon.Example.Org" << true;
    QTest::newRow("listed with capitals in the file") << "backup@example.net" << true;
    QTest::newRow("anyone at a listed domain") << "alice@ops.example.org" << true;
    // A domain entry covers exactly the part after the @. This domain ends in ".ops.example.org"
    // and is refused all the same.
    QTest::newRow("subdomain of a listed domain") << "alice@eu.ops.example.org" << false;
    QTest::newRow("other user of a listed address's domain") << "root@mon.example.org" << false;
    // "devops.example.org" ends in "ops.example.org" with no dot before it, so comparing only the
    // ends of the strings would let this sender in.
    QTest::newRow("domain only as a suffix") << "alice@devops.example.org" << false;
    QTest::newRow("listed domain as a local part") << "ops.example.org@evil.example" << false;
    QTest::newRow("null sender") << "" << false;
    QTest::newRow("Postfix's name for the null sender") << "MAILER-DAEMON" << false;
    QTest::newRow("no domain") << "nagios" << false;
    QTest::newRow("unknown") << "mallory@example.com" << false;
    // clang-format on
}

void TestAllowedSenders::allows()
{
    QFETCH(QString, sender);
    QFETCH(bool, allowed);

    QString error;
    const auto senders = AllowedSenders::parse(kList, QStringLiteral("senders"), &error);
    QVERIFY2(senders, qPrintable(error));
    QCOMPARE(senders->allows(sender), allowed);
}

void TestAllowedSenders::refusesBadLines_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("error");

    // clang-format off
    QTest::newRow("no @") << QByteArray("ok@example.org\nexample.org\n") << "list:2: not an address or @domain: example.org";
    QTest::newRow("two addresses on a line") << QByteArray("a@example.org b@example.org\n") << "list:1: not an address or @domain: a@example.org b@example.org";
    QTest::newRow("nothing after @") << QByteArray("\n\nroot@\n") << "list:3: not an address or @domain: root@";
    QTest::newRow("angle brackets") << QByteArray("<a@example.org>\n") << "list:1: not an address or @domain: <a@example.org>";
    // clang-format on
}

void TestAllowedSenders::refusesBadLines()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, error);

    QString said;
    QVERIFY(!AllowedSenders::parse(content, QStringLiteral("list"), &said));
    QCOMPARE(said, error);
}

void TestAllowedSenders::missingFileSaysWhich()
{
    // The directory starts out empty, so the path names no file. It is removed when dir goes out
    // of scope.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("senders"));
    QString error;
    QVERIFY(!AllowedSenders::load(path, &error));
    QVERIFY2(error.startsWith(QStringLiteral("cannot read the allowed senders ") + path),
             qPrintable(error));
}

QTEST_GUILESS_MAIN(TestAllowedSenders)
#include "tst_allowed_senders.moc"
