// SPDX-License-Identifier: GPL-3.0-or-later
#include "mail/MailCallRecord.h"
#include "mail/SystemLog.h"

#include <QTest>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

using namespace kelvaro;

namespace {

constexpr char kDevLog[] = "/dev/log";
constexpr int kReceiveTimeoutMs = 5000;

// A datagram socket at /dev/log standing in for the system logger, removed
// again when the test ends.
class FakeSystemLogger
{
public:
    ~FakeSystemLogger()
    {
        if (m_socket >= 0) {
            ::close(m_socket);
            ::unlink(kDevLog);
        }
    }

    // Empty on success, otherwise why it could not bind.
    QString bind()
    {
        struct stat existing
        {
        };
        if (::lstat(kDevLog, &existing) == 0)
            return QStringLiteral("a system logger already has /dev/log");
        m_socket = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, kDevLog);
        if (m_socket < 0 ||
            ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            const QString why = QString::fromLocal8Bit(std::strerror(errno));
            if (m_socket >= 0)
                ::close(m_socket);
            m_socket = -1;
            return QStringLiteral("cannot bind /dev/log: ") + why;
        }
        return QString();
    }

    QByteArray receive()
    {
        pollfd ready{m_socket, POLLIN, 0};
        if (::poll(&ready, 1, kReceiveTimeoutMs) != 1)
            return QByteArray();
        char buffer[4096];
        const ssize_t size = ::recv(m_socket, buffer, sizeof buffer, 0);
        return size > 0 ? QByteArray(buffer, size) : QByteArray();
    }

private:
    int m_socket = -1;
};

} // namespace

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
    const auto make = [](QString id, QString sender, O outcome, QString reason, QString connect,
                         bool mayHaveArrived) {
        return MailCallRecord{id,      sender,        QStringLiteral("0312345678"), outcome, reason,
                              connect, mayHaveArrived};
    };
    // clang-format off
    QTest::newRow("sent") << make("4FkQ2x1Zq9", "ops@example.org", O::Sent, {}, "00:42", false) << "4FkQ2x1Zq9: from=<ops@example.org>, to=0312345678, outcome=sent, connect=00:42" << LOG_INFO;
    QTest::newRow("deferred before keying") << make("4FkQ2x1Zq9", "ops@example.org", O::Deferred, "the modem answered NO CARRIER", {}, false) << "4FkQ2x1Zq9: from=<ops@example.org>, to=0312345678, outcome=deferred (the modem answered NO CARRIER), connect=-" << LOG_WARNING;
    QTest::newRow("deferred after keying") << make("4FkQ2x1Zq9", "ops@example.org", O::Deferred, "no answer to the end code", {}, true) << "4FkQ2x1Zq9: from=<ops@example.org>, to=0312345678, outcome=deferred (no answer to the end code; the message may have arrived), connect=-" << LOG_WARNING;
    QTest::newRow("bounced, null sender, no queue") << make({}, {}, O::Bounced, "sender not allowed", {}, false) << "NOQUEUE: from=<>, to=0312345678, outcome=bounced (sender not allowed), connect=-" << LOG_WARNING;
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

    const MailCallRecord record{QStringLiteral("4FkQ2x1Zq9"),
                                QStringLiteral("ops@example.org"),
                                QStringLiteral("0312345678"),
                                MailCallRecord::Outcome::Deferred,
                                QStringLiteral("ＡＢ: the modem answered ERROR"),
                                QString(),
                                true};
    {
        SystemLog log("kelvaro-send", LOG_MAIL);
        log.write(record.priority(), record.text());
    }
    const QByteArray line = logger.receive();
    // <facility * 8 + severity>, then the time stamp, the ident with the
    // process id, and the record.
    const QByteArray head = "<" + QByteArray::number(LOG_MAIL | LOG_WARNING) + ">";
    QVERIFY2(line.startsWith(head), line.constData());
    const QByteArray tail =
        "kelvaro-send[" + QByteArray::number(::getpid()) + "]: " + record.text().toUtf8();
    QVERIFY2(line.endsWith(tail), line.constData());
}

QTEST_GUILESS_MAIN(TestMailCallRecord)
#include "tst_mail_call_record.moc"
