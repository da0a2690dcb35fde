// SPDX-License-Identifier: GPL-3.0-or-later
// The traffic log's lines as the benchmark and a reader see them: control
// bytes made visible, floods cut short, stamps to the microsecond.
#include "modemsim/TrafficLog.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace kelvaro::modemsim;

// The tables check the pieces of a log line one at a time: visible() turns bytes into text,
// receivedText(), sentText() and noteText() put the direction mark in front, and stamped() adds
// the time. The last two tests go through open() and a real file, where the pieces have to come
// together in one line per entry.
class TestTrafficLog : public QObject
{
    Q_OBJECT

private slots:
    void visible_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");

        // clang-format off
        QTest::newRow("nothing")             << QByteArray()                 << "";
        QTest::newRow("command line")        << QByteArray("ATDT#;\r")      << "ATDT#;<CR>";
        QTest::newRow("framed reply")        << QByteArray("\r\nOK\r\n")    << "<CR><LF>OK<CR><LF>";
        // A reply that arrives in two parts can be told from a whole one, since nothing is added
        // for the CR that has not come.
        QTest::newRow("reply without its CR") << QByteArray("\r\nOK")       << "<CR><LF>OK";
        // The length is given because the NUL would otherwise end the string after "A".
        QTest::newRow("NUL")                 << QByteArray("A\0T", 3)       << "A<00>T";
        // Control bytes other than CR and LF become two lower-case hex digits, padded with a zero:
        // 8 gives 08.
        QTest::newRow("backspace and escape") << QByteArray("\b\x1b")       << "<08><1b>";
        // Bytes from 0x7f up are written as hex as well, so the log stays plain ASCII whatever
        // arrives.
        QTest::newRow("DEL and high bytes")  << QByteArray("\x7f\x80\xff")  << "<7f><80><ff>";
        // Space (0x20) and tilde (0x7e) are the first and last bytes shown as themselves.
        QTest::newRow("printable edges")     << QByteArray(" ~")            << " ~";
        QTest::newRow("garbage")             << QByteArray("\r\n\x7f~ok{\x01\xfe\xff}ERR\r\n") << "<CR><LF><7f>~ok{<01><fe><ff>}ERR<CR><LF>";
        // clang-format on
    }

    void visible()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(TrafficLog::visible(bytes), text);
    }

    void lineTexts_data()
    {
        QTest::addColumn<QString>("got");
        QTest::addColumn<QString>("text");

        // 16 bytes times 4 is exactly the longest entry that is shown whole; one byte more and it
        // is cut.
        const QByteArray burst = QByteArray("0123456789abcdef").repeated(4); // 64 bytes
        // clang-format off
        QTest::newRow("received")            << TrafficLog::receivedText("AT\r")          << "<- AT<CR>";
        QTest::newRow("sent")                << TrafficLog::sentText("\r\nOK\r\n")        << "-> <CR><LF>OK<CR><LF>";
        QTest::newRow("sent, 64 bytes whole") << TrafficLog::sentText(burst)              << "-> " + QString::fromLatin1(burst);
        // The count in brackets is the full length, 65, and not the number of bytes left out.
        QTest::newRow("sent, 65 bytes cut")  << TrafficLog::sentText(burst + '\r')        << "-> " + QString::fromLatin1(burst) + "... (65 bytes)";
        // The limit counts bytes, not characters of the log text. The CR uses up one of the 64
        // although it prints as four characters, so 63 bytes of the burst still fit.
        QTest::newRow("cut after a CR")      << TrafficLog::sentText('\r' + burst)        << "-> <CR>" + QString::fromLatin1(burst.chopped(1)) + "... (65 bytes)";
        QTest::newRow("note")                << TrafficLog::noteText("device opened")     << "-- device opened";
        // clang-format on
    }

    void lineTexts()
    {
        QFETCH(QString, got);
        QFETCH(QString, text);
        QCOMPARE(got, text);
    }

    // Local time, then the microseconds after the milliseconds, always six digits.
    void stamp_data()
    {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<int>("microseconds");
        QTest::addColumn<QString>("line");

        const QDate day(2026, 12, 20);
        // clang-format off
        QTest::newRow("milliseconds and microseconds") << QDateTime(day, QTime(4, 53, 52, 123)) << 456 << "2026-12-20T04:53:52.123456 <- AT<CR>";
        // 7 has to be padded to 007; without the zeros it would read as 700 microseconds.
        QTest::newRow("few microseconds")    << QDateTime(day, QTime(4, 53, 52, 123)) << 7       << "2026-12-20T04:53:52.123007 <- AT<CR>";
        QTest::newRow("whole second")        << QDateTime(day, QTime(0, 0, 0, 0))     << 0       << "2026-12-20T00:00:00.000000 <- AT<CR>";
        // 999 ms and 999 us fill all six digits without carrying into the next second.
        QTest::newRow("last microsecond")    << QDateTime(day, QTime(23, 59, 59, 999)) << 999    << "2026-12-20T23:59:59.999999 <- AT<CR>";
        // clang-format on
    }

    void stamp()
    {
        QFETCH(QDateTime, time);
        QFETCH(int, microseconds);
        QFETCH(QString, line);

        // The row's local time goes in as milliseconds since the epoch and stamped() has to bring
        // it back to local time, so the expected text does not depend on the machine's time zone.
        const TrafficLog::Clock::time_point at{std::chrono::milliseconds{time.toMSecsSinceEpoch()} +
                                               std::chrono::microseconds{microseconds}};
        QCOMPARE(TrafficLog::stamped(at, QStringLiteral("<- AT<CR>")), line);
    }

    void fileHoldsOneStampedLinePerEntry()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("modem.log"));
        {
            // The inner scope destroys the log before the file is read, so the test does not rely
            // on every line being flushed at once.
            TrafficLog log;
            QString error;
            QVERIFY2(log.open(path, &error), qPrintable(error));
            log.received("ATE0\r");
            log.sent("\r\nOK\r\n");
            log.note(QStringLiteral("device closed: hang-up"));
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Each entry ends with a newline, so the split leaves an empty string after the last one.
        // That is why three entries make four texts.
        const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
        const QStringList texts{"<- ATE0<CR>", "-> <CR><LF>OK<CR><LF>", "-- device closed: hang-up",
                                ""};
        QCOMPARE(lines.size(), texts.size());
        const QRegularExpression stamp(
            QStringLiteral("\\A\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{6} "));
        for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
            QVERIFY2(stamp.match(lines[i]).hasMatch(), qPrintable(lines[i]));
            // The stamp is 27 characters long: 10 for the date, 1 for the T, 8 for the time, 1 for
            // the point, 6 for the fraction and 1 for the space.
            QCOMPARE(lines[i].mid(27), texts[i]);
        }
        QCOMPARE(lines.last(), QString());
    }

    void unwritableFileIsSaid()
    {
        TrafficLog log;
        QString error;
        // The directory does not exist, so the log cannot be created. Only the start of the
        // message is checked, because the reason after the colon comes from the system.
        QVERIFY(!log.open(QStringLiteral("/nonexistent/modem.log"), &error));
        QVERIFY2(error.startsWith(QStringLiteral("cannot open log /nonexistent/modem.log: ")),
                 qPrintable(error));
    }
};

QTEST_GUILESS_MAIN(TestTrafficLog)
#include "tst_traffic_log.moc"
