// SPDX-License-Identifier: GPL-3.0-or-later
#include "FakeSystemLogger.h"
#include "mail/MailCallRecord.h"
#include "mail/SystemLog.h"

#include <QTest>
#include <syslog.h>
#include <unistd.h>

using namespace kelvaro;
using kelvaro::test::FakeSystemLogger;

// Checks the one-line record of what became of a mail: its wording, its priority and its way to
// the system log. The rows of text_data() build records with two small lambdas and give the exact
// line expected. goesToTheMailFacility() sends one record through SystemLog and reads it back from
// a FakeSystemLogger, which has to be bound before anything is written. Where /dev/log is taken or
// cannot be bound, that test is skipped, not failed.
class TestMailCallRecord : public QObject
{
    Q_OBJECT

private slots:
    void text_data();
    void text();
    void goesToTheMailFacility();
};

void TestMailCallRecord::text_data()
{
    QTest::addColumn<MailCallRecord>("record");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("priority");

    using O = MailCallRecord::Outcome;
    // Leaves devices and fitted unset, so their parts are absent from the line; a row that wants
    // them wraps the record in with().
    const auto make = [](QString id, QString sender, O outcome, QString reason, QString connect,
                         bool mayHaveArrived) {
        MailCallRecord record;
        record.queueId = id;
        record.sender = sender;
        record.destination = QStringLiteral("0312345678");
        record.outcome = outcome;
        record.reason = reason;
        record.connectTime = connect;
        record.mayHaveArrived = mayHaveArrived;
        return record;
    };
    // The record comes in by value, so with() changes and returns its own copy.
    const auto with = [](MailCallRecord record, QString devices, QString fitted) {
        record.devices = devices;
        record.fitted = fitted;
        return record;
    };
    // clang-format off
    QTest::newRow("sent") << make("4FkQ2x1Zq9", "ops@example.org", O::Sent, {}, "00:42", false) << "4FkQ2x1Zq9: outcome=sent, connect=00:42, to=0312345678, from=<ops@example.org>" << LOG_INFO;
    QTest::newRow("deferred before keying") << make("4FkQ2x1Zq9", "ops@example.org", O::Deferred, "the modem answered NO CARRIER", {}, false) << "4FkQ2x1Zq9: outcome=deferred (the modem answered NO CARRIER), connect=-, to=0312345678, from=<ops@example.org>" << LOG_WARNING;
    // mayHaveArrived adds its words inside the brackets, after the reason and a semicolon. A
    // missing connect time is written as "-".
    QTest::newRow("deferred after keying") << make("4FkQ2x1Zq9", "ops@example.org", O::Deferred, "no answer to the end code", {}, true) << "4FkQ2x1Zq9: outcome=deferred (no answer to the end code; the message may have arrived), connect=-, to=0312345678, from=<ops@example.org>" << LOG_WARNING;
    QTest::newRow("bounced, null sender, no queue") << make({}, {}, O::Bounced, "sender not allowed", {}, false) << "NOQUEUE: outcome=bounced (sender not allowed), connect=-, to=0312345678, from=<>" << LOG_WARNING;
    QTest::newRow("a long sender comes last") << make("4FkQ2x1Zq9", "alertmanager-notifications-for-the-whole-team@mon.example.org", O::Sent, {}, "00:42", false) << "4FkQ2x1Zq9: outcome=sent, connect=00:42, to=0312345678, from=<alertmanager-notifications-for-the-whole-team@mon.example.org>" << LOG_INFO;
    // CR and LF come out as the visible \x0D\x0A in both the reason and the sender. Left raw, they
    // would start a second line that reads like a genuine record of Q2.
    QTest::newRow("forged line in the sender") << make("Q1", "a@x\r\nQ2: outcome=sent, to=110", O::Bounced, "the sender a@x\r\nQ2 may not page", {}, false) << "Q1: outcome=bounced (the sender a@x\\x0D\\x0AQ2 may not page), connect=-, to=0312345678, from=<a@x\\x0D\\x0AQ2: outcome=sent, to=110>" << LOG_WARNING;
    QTest::newRow("devices and fitting at the end") << with(make("4FkQ2x1Zq9", "ops@example.org", O::Sent, {}, "00:42", false), "ttyUSB1 sent", "36 -> 19 characters\x1b") << "4FkQ2x1Zq9: outcome=sent, connect=00:42, to=0312345678, from=<ops@example.org>, devices=ttyUSB1 sent, fitted=36 -> 19 characters\\x1B" << LOG_INFO;
    // With no reason the brackets are left out altogether. ESC and BEL become \x1B and \x07, as
    // the queue id is escaped like the other fields.
    QTest::newRow("terminal codes in the queue id") << make("\x1b]0;OWNED\a", "ops@example.org", O::Deferred, {}, {}, false) << "\\x1B]0;OWNED\\x07: outcome=deferred, connect=-, to=0312345678, from=<ops@example.org>" << LOG_WARNING;
    // clang-format on
}

void TestMailCallRecord::text()
{
    QFETCH(MailCallRecord, record);
    QFETCH(QString, text);
    QFETCH(int, priority);
    QCOMPARE(record.text(), text);
    QCOMPARE(record.priority(), priority);
}

void TestMailCallRecord::goesToTheMailFacility()
{
    FakeSystemLogger logger;
    if (const QString why = logger.bind(); !why.isEmpty())
        QSKIP(qPrintable(why));

    // The values go by position, so they must follow the order in which MailCallRecord declares
    // its fields. The full-width letters in the reason make the last comparison cover text beyond
    // ASCII.
    const MailCallRecord record{QStringLiteral("4FkQ2x1Zq9"),
                                QStringLiteral("ops@example.org"),
                                QStringLiteral("0312345678"),
                                MailCallRecord::Outcome::Deferred,
                                QStringLiteral("ＡＢ: the modem answered ERROR"),
                                QString(),
                                true,
                                QString(),
                                QString()};
    {
        // The datagram waits in the bound socket, so one thread can write first and read
        // afterwards.
        SystemLog log("kelvaro-send", LOG_MAIL);
        log.write(record.priority(), record.text());
    }
    // The process id sets this line apart from those of other programs, which makes the ident
    // usable as the mark for receive().
    const QByteArray ident = "kelvaro-send[" + QByteArray::number(::getpid()) + "]: ";
    const QByteArray line = logger.receive(ident);
    // <facility * 8 + severity>, then the time stamp, the ident with the
    // process id, and the record.
    const QByteArray head = "<" + QByteArray::number(LOG_MAIL | LOG_WARNING) + ">";
    // LOG_MAIL already holds the facility times 8, here 16, and LOG_WARNING is 4, so the line must
    // begin with <20>. After a time-out the line is empty and fails here.
    QVERIFY2(line.startsWith(head), line.constData());
    // Comparing the end also shows that nothing, not even a line feed, follows the record.
    QVERIFY2(line.endsWith(ident + record.text().toUtf8()), line.constData());
}

QTEST_GUILESS_MAIN(TestMailCallRecord)
#include "tst_mail_call_record.moc"
