// SPDX-License-Identifier: GPL-3.0-or-later
#include "KelvaroVersion.h"
#include "message/MessageEncoder.h"
#include "support/CallLines.h"
#include "support/ModemSimProcess.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <sysexits.h>

using namespace kelvaro;

namespace {

// Worded result codes have CR LF on both sides. With echo on, the command and its CR come first,
// so AT comes back as AT, CR, then CR LF OK CR LF. With echo off these constants are the whole of
// what the port receives.
const QByteArray kOk("\r\nOK\r\n");
const QByteArray kError("\r\nERROR\r\n");
const QByteArray kNoCarrier("\r\nNO CARRIER\r\n");

const QString& kCentre = test::kCallCentre;
const QString& kDestination = test::kCallDestination;

using test::callLines;

// A value that isn't an array gives an empty list, and an element that isn't a string becomes an
// empty string, so a malformed record fails the caller's comparison rather than crashing here.
QStringList jsonStrings(const QJsonValue& value)
{
    QStringList list;
    for (const QJsonValue& v : value.toArray())
        list += v.toString();
    return list;
}

} // namespace

// Drives the simulator program from outside: a ModemSimProcess starts it with command-line
// options, a SimPort opens the device it offers and exchanges AT commands, and the outcome is read
// from the port, the JSON call records, the log or the exit status. The usual order is start,
// open, switch the echo off, dial, close the port to hang up, then wait for the record. Tests
// start their own processes and keep their state in local variables, so one test leaves nothing
// for the next. Functions ending in _data supply the rows for the test of the same name.
class TestModemSim : public QObject
{
    Q_OBJECT

private:
    // Sends each line with echo off and waits for its OK.
    bool runLines(SimPort& port, const QStringList& lines)
    {
        for (const QString& line : lines) {
            // Drops the previous reply, so that the exact comparison below covers this line's
            // reply alone.
            port.clear();
            port.send(line.toLatin1());
            if (!port.waitForExactly(kOk)) {
                qWarning() << "no OK to" << line << "got" << port.received();
                return false;
            }
        }
        return true;
    }

    // The echo must still be on when this is called: ATE0 is itself echoed before it takes effect,
    // and the wait expects that echo. Called with the echo already off, it would get only the OK
    // and return false.
    bool echoOff(SimPort& port)
    {
        port.clear();
        port.send("ATE0");
        return port.waitForExactly("ATE0\r" + kOk);
    }

    // Starts the simulator, opens its device and switches the echo off.
    bool startQuiet(ModemSimProcess& sim, SimPort& port, const QStringList& arguments)
    {
        // The order matters and the && keeps it: the device path is asked for only after a
        // successful start, and ATE0 is sent only to an open port.
        return sim.start(arguments) && port.open(sim.device()) && echoOff(port);
    }

private slots:
    // Qt Test runs this before the other tests and skips them all if it fails, so a program that
    // wasn't built is reported once, with its path, instead of as a failure in test after test.
    void initTestCase()
    {
        QVERIFY2(QFileInfo(ModemSimProcess::program()).isExecutable(),
                 qPrintable(ModemSimProcess::program()));
    }

    void replies_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QByteArray>("expected");

        // Every command's reply is in tst_modem_session; these show the echo,
        // the framing and a long line going through the terminal.
        const QStringList off{QStringLiteral("ATE0")};
        // clang-format off
        QTest::newRow("echo on by default")     << QStringList{}               << QByteArray("AT")      << "AT\r" + kOk;
        QTest::newRow("echo off")               << off                         << QByteArray("AT")      << kOk;
        QTest::newRow("echo back on")           << QStringList{"ATE0", "ATE1"} << QByteArray("AT")      << "AT\r" + kOk;
        // ATE0Y begins like a valid echo command but is refused as a whole. The echo in the
        // expected reply shows that its ATE0 part had no effect.
        QTest::newRow("refused line changes nothing") << QStringList{"ATE0Y"}  << QByteArray("AT")      << "AT\r" + kOk;
        // The line is 2 + 150 × 2 = 302 characters long and made up of repeated X0 commands. A
        // single ERROR is expected for all of it.
        QTest::newRow("over-long line")         << off                         << QByteArray("AT") + QByteArray("X0").repeated(150) << kError;
        // The semicolon ends a dial line that is to be answered with OK, as in the calls of the
        // other tests. Without it the modem reports NO CARRIER.
        QTest::newRow("dial without semicolon") << off                         << QByteArray("ATDT123") << kNoCarrier;
        // In numeric form OK is the digit 0 followed by a CR alone, with no CR LF in front and no
        // LF behind.
        QTest::newRow("numeric result codes")   << QStringList{"ATE0", "ATV0"} << QByteArray("AT")      << QByteArray("0\r");
        // clang-format on
    }

    void replies()
    {
        QFETCH(QStringList, before);
        QFETCH(QByteArray, command);
        QFETCH(QByteArray, expected);

        ModemSimProcess sim;
        // With no dialling time per digit, the dial rows are answered without a wait that grows
        // with the number.
        QVERIFY(sim.start({QStringLiteral("--dial-ms-per-digit"), QStringLiteral("0")}));
        SimPort port;
        QVERIFY(port.open(sim.device()));
        // Follows the modem's echo state through the preparatory lines. It starts as true because
        // a freshly opened device echoes.
        bool echo = true;
        for (const QString& line : before) {
            port.clear();
            port.send(line.toLatin1());
            // ATV0 is already answered in the numeric form it selects, so its own reply is 0 and
            // CR, not the worded OK.
            const QByteArray reply = line == u"ATE0Y"  ? kError
                                     : line == u"ATV0" ? QByteArray("0\r")
                                                       : kOk;
            // The echo is decided by the state before the line takes effect. For ATE0 then ATE1,
            // ATE0 is expected with its echo, ATE1 without one, and the command under test with
            // its echo again.
            QVERIFY2(port.waitForExactly((echo ? line.toLatin1() + '\r' : QByteArray()) + reply),
                     port.received().constData());
            // Checking the reply as well keeps ATE0Y from counting: it starts with ATE0 too, but
            // its ERROR leaves the echo on.
            if (line.startsWith(u"ATE0") && reply == kOk)
                echo = false;
            else if (line == u"ATE1")
                echo = true;
        }
        port.clear();
        port.send(command);
        QVERIFY(port.waitForExactly(expected));
    }

    void decodedCall_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("modeCode");
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("mode");

        // Every kind of message is decoded in tst_modem_session; these show the
        // record on standard output once the device closes.
        // clang-format off
        QTest::newRow("アイ１ on a tone line")        << "ATDT"    << "1" << QStringList{"1112#", "3", "2", "1#"}                   << "アイ１"       << "CHR";
        QTest::newRow("three runs on a digital card") << "AT#STX=" << "1" << QStringList{"1617#", "3", "2", "12#", "3", "1", "1819#"} << "ＡＢ１２ＣＤ" << "CHR";
        // clang-format on
    }

    void decodedCall()
    {
        QFETCH(QString, prefix);
        QFETCH(QString, modeCode);
        QFETCH(QStringList, codes);
        QFETCH(QString, message);
        QFETCH(QString, mode);

        ModemSimProcess sim;
        SimPort port;
        QVERIFY(
            startQuiet(sim, port, {QStringLiteral("--dial-ms-per-digit"), QStringLiteral("0")}));
        const QStringList lines = callLines(prefix, modeCode, codes);
        // The plain AT in front is answered like the dial lines but is not part of the call. The
        // comparison of the record's dials with lines alone, further down, shows that it isn't
        // recorded.
        QVERIFY(runLines(port, QStringList{QStringLiteral("AT")} + lines));
        QVERIFY2(sim.records().isEmpty(), "a record before the hang-up");
        // Closing the port is the hang-up that completes the record, so the wait for it must come
        // after this.
        port.close();
        QVERIFY(sim.waitForRecords(1));

        const QJsonObject record = sim.records().constFirst();
        QCOMPARE(record.value("result").toString(), QStringLiteral("complete"));
        QCOMPARE(record.value("error").toString(), QString());
        QCOMPARE(record.value("ended").toString(), QStringLiteral("hang-up"));
        QCOMPARE(record.value("centre").toString(), kCentre);
        QCOMPARE(record.value("destination").toString(), kDestination);
        QCOMPARE(record.value("mode").toString(), mode);
        QCOMPARE(record.value("message").toString(), message);
        // The dial lines are recorded as sent, prefix included and in the same order.
        QCOMPARE(jsonStrings(record.value("dials")), lines);
    }

    // A call also ends without closing the device: its record comes at once,
    // and the next dial starts a new one. Every way of ending is in tst_modem_session.
    void callEndsWhileTheDeviceStaysOpen()
    {
        const QByteArray line("ATZ");
        const QByteArray reply = kOk;
        const QString ended = QStringLiteral("ATZ");

        ModemSimProcess sim;
        SimPort port;
        QVERIFY(startQuiet(sim, port, {}));
        // The call has to be under way before ATZ is sent, since ATZ is expected to end it and
        // produce the first record.
        QVERIFY(runLines(port, {"ATDT" + kCentre + u';'}));
        port.clear();
        port.send(line);
        QVERIFY(port.waitForExactly(reply));
        QVERIFY(sim.waitForRecords(1));
        QCOMPARE(sim.records().constFirst().value("ended").toString(), ended);
        QCOMPARE(sim.records().constFirst().value("centre").toString(), kCentre);

        // ATZ has switched the echo back on.
        port.clear();
        // The exact match includes the echoed ATE0, which proves that ATZ restored the default. It
        // also turns the echo off again, which runLines needs.
        port.send("ATE0");
        QVERIFY(port.waitForExactly("ATE0\r" + kOk));
        QVERIFY(runLines(port, {"ATDT0120;"}));
        port.close();
        QVERIFY(sim.waitForRecords(2));
        // Only the number from ATDT0120; is recorded, without the prefix or semicolon. The first
        // call's centre has not been carried over.
        QCOMPARE(sim.records().at(1).value("centre").toString(), QStringLiteral("0120"));
    }

    // Closing the device is the hang-up; the next opening is a new call on
    // the same path, starting from the modem's defaults and with nothing left
    // over from the last one.
    void successiveCalls()
    {
        QTemporaryDir dir;
        const QString link = dir.filePath("modem");
        const QString recordFile = dir.filePath("records.jsonl");
        const QString log = dir.filePath("modem.log");
        // Opens the file afresh each time, so text the simulator has appended since the last look
        // is seen. A log that can't be opened reads as empty.
        const auto readLog = [&log] {
            QFile file(log);
            return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        };
        ModemSimProcess sim;
        QVERIFY(sim.start({"--link", link, "--record", recordFile, "--log", log}));
        QCOMPARE(QFileInfo(link).symLinkTarget(), sim.device());

        const QStringList messages{QStringLiteral("アイ１"), QStringLiteral("１２３")};
        for (int call = 1; call <= 2; ++call) {
            // A new port for each call, opened through the link rather than the device path, shows
            // that the link still leads to a working device after a hang-up.
            SimPort port;
            QVERIFY(port.open(link));
            port.send("AT");
            // The exact match checks two things on the second pass: the echo is back on although
            // the first call switched it off, and the OK left unread by the first call doesn't
            // appear in front.
            QVERIFY2(port.waitForExactly("AT\r" + kOk), port.received().constData());
            QVERIFY(echoOff(port));
            MessageResults encoded;
            EncodeMessage(messages[call - 1], encoded);
            QStringList codes;
            // The codes start at index 1 and stop before the entry that begins with End-Message,
            // which is a marker and must not be dialled.
            for (int i = 1; !encoded.MessageCodes[i].startsWith(u"End-Message"); ++i)
                codes += encoded.MessageCodes[i];
            // The mode digit dialled follows from the encoder's result: 2 for a NUM message, 1 for
            // the rest.
            const QString mode = encoded.MessageMode == u"NUM" ? "2" : "1";
            QVERIFY(runLines(port, callLines("ATDT", mode, codes)));
            // A reply left unread in the device when it closes must not reach
            // the next call: wait for it without letting the port read it.
            const qsizetype logged = readLog().count(u"-> ");
            port.send("AT");
            // Pushes the command out without returning to the event loop, where the port could
            // also read the reply.
            QVERIFY(port.port().waitForBytesWritten(1000));
            QDeadlineTimer deadline(3000);
            // A plain sleep is used because QTRY_COMPARE would run the event loop and let the port
            // collect the reply. The log shows instead that the reply was sent: one more "-> "
            // entry than before.
            while (readLog().count(u"-> ") == logged && !deadline.hasExpired())
                QThread::msleep(5);
            QCOMPARE(readLog().count(u"-> "), logged + 1);
            port.close();
            // The count covers the whole run, not one pass: the second pass waits for two records
            // and then reads the one at index 1.
            QVERIFY(sim.waitForRecords(call));
            const QJsonObject record = sim.records().at(call - 1);
            QCOMPARE(record.value("call").toInt(), call);
            QCOMPARE(record.value("result").toString(), QStringLiteral("complete"));
            QCOMPARE(record.value("message").toString(), messages[call - 1]);
        }

        QFile file(recordFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Trimming removes the final newline, which would otherwise give an empty third element
        // and spoil the count of two.
        const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[1].contains("\"call\":2"));
    }

    void faults_data()
    {
        QTest::addColumn<QStringList>("rules");
        QTest::addColumn<QStringList>("commands");
        QTest::addColumn<QList<QByteArray>>("replies"); // "" = none

        // Every rule is in tst_modem_session; these show --fault reaching the
        // modem and a silence through the terminal.
        // clang-format off
        QTest::newRow("only the second match") << QStringList{"error@2:AT"} << QStringList{"AT", "AT", "AT"} << QList<QByteArray>{kOk, kError, kOk};
        // ATZ is answered although AT is silenced, so a pattern without a wildcard has to match
        // the whole command.
        QTest::newRow("nothing")               << QStringList{"silent:AT"}  << QStringList{"AT", "ATZ"}      << QList<QByteArray>{"", kOk};
        // clang-format on
    }

    void faults()
    {
        QFETCH(QStringList, rules);
        QFETCH(QStringList, commands);
        QFETCH(QList<QByteArray>, replies);

        QStringList arguments{"--dial-ms-per-digit", "0"};
        // The option is repeated for each rule, so a row can set several faults at once.
        for (const QString& rule : rules)
            arguments += {"--fault", rule};
        ModemSimProcess sim;
        SimPort port;
        QVERIFY(startQuiet(sim, port, arguments));
        port.clear();
        QByteArray expected;
        for (qsizetype i = 0; i < commands.size(); ++i) {
            port.send(commands[i].toLatin1());
            // Replies add up because the port isn't cleared inside the loop. For the first row the
            // wait is for 6 bytes, then 6 + 9 = 15, then 21. An unexpected reply to a silenced
            // command would therefore break the next exact match.
            expected += replies[i];
            // A command meant to get no reply is proven silent by the next one's reply alone.
            if (!replies[i].isEmpty())
                QVERIFY2(port.waitForExactly(expected), port.received().toHex(' ').constData());
        }
    }

    void splitOk()
    {
        ModemSimProcess sim;
        SimPort port;
        QVERIFY(startQuiet(sim, port, {"--fault", "split-ok=300:AT"}));
        port.clear();
        port.send("AT");
        QVERIFY(port.waitForExactly(kOk));
        // "OK" without its CR must have been a read of its own.
        QByteArray sofar;
        bool splitSeen = false;
        for (const QByteArray& chunk : port.chunks()) {
            sofar += chunk;
            splitSeen = splitSeen || sofar == "\r\nOK";
        }
        QVERIFY2(splitSeen, qPrintable(QString::number(port.chunks().size())));
    }

    // Noise far faster than the line carries, and no result code in it; the
    // next command is answered once it is over.
    void flood()
    {
        ModemSimProcess sim;
        SimPort port;
        QVERIFY(startQuiet(sim, port, {"--fault", "flood=200:AT"}));
        port.clear();
        port.send("AT");
        // Sent without waiting, since the flooded AT gets no result code to wait for. The OK that
        // ends the data belongs to ATZ.
        port.send("ATZ");
        QTRY_VERIFY_WITH_TIMEOUT(port.received().endsWith(kOk), 5000);
        const QByteArray received = port.received();
        QVERIFY2(received.size() >= 4096, qPrintable(QString::number(received.size())));
        // OK, CR and LF are 4 bytes, so the first match at size - 4 means the only OK in the data
        // is the one at its end, with none in the noise before it.
        QCOMPARE(received.indexOf("OK\r"), received.size() - 4);
        QVERIFY(!received.contains("ERROR\r") && !received.contains("NO CARRIER\r"));
    }

    void replyTimes_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<int>("atLeastMs");

        // clang-format off
        QTest::newRow("reply delay")         << QStringList{"--reply-delay", "250"}        << QByteArray("AT")               << 250;
        // The asterisk makes the pattern match whatever follows ATDT, so ATDT1; is delayed and
        // ATE0 is not.
        QTest::newRow("delay fault")         << QStringList{"--fault", "delay=300:ATDT*"}  << QByteArray("ATDT1;")           << 300;
        // Nine characters count as digits: 0 3 0 7 7 1 6 1 and #. The hyphens are left out, so the
        // least time is 9 × 40 = 360 ms.
        QTest::newRow("dial time per digit") << QStringList{"--dial-ms-per-digit", "40"}   << QByteArray("ATDT030-77-161#;") << 360;
        // clang-format on
    }

    void replyTimes()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, command);
        QFETCH(int, atLeastMs);

        ModemSimProcess sim;
        QVERIFY(sim.start(arguments));
        SimPort port;
        QVERIFY(port.open(sim.device()));
        port.send("ATE0");
        QVERIFY(port.waitForExactly("ATE0\r" + kOk));
        port.clear();
        QElapsedTimer clock;
        clock.start();
        port.send(command);
        QVERIFY(port.waitForExactly(kOk, 5000));
        // Only the lower limit is tight. A slow machine can add time but not remove it, and the
        // 5000 ms wait above bounds the other side.
        QVERIFY2(clock.elapsed() >= atLeastMs, qPrintable(QString::number(clock.elapsed())));
    }

    // The device goes away in the middle of a call: the port fails, the link
    // is gone, and the record says so.
    void vanish()
    {
        QTemporaryDir dir;
        const QString link = dir.filePath("modem");
        ModemSimProcess sim;
        // The count includes the echo command: ATE0 is the first, the dial to the centre the
        // second, and the destination dial the third, at which the device goes.
        QVERIFY(sim.start({"--link", link, "--vanish-after", "3"}));
        SimPort port;
        QVERIFY(port.open(link));
        QVERIFY(echoOff(port));
        QVERIFY(runLines(port, {"ATDT" + kCentre + u';'}));
        port.clear();
        // Sent directly rather than through runLines, because no OK will come. The port is later
        // checked to have received nothing at all.
        port.send("ATDT" + kDestination.toLatin1() + ';');
        QTRY_COMPARE_WITH_TIMEOUT(sim.process().state(), QProcess::NotRunning, 5000);
        QCOMPARE(sim.process().exitCode(), 0);
        // isSymLink looks at the link itself. An exists check would follow it and also be false
        // for a link left behind that points to a device no longer there.
        QVERIFY(!QFileInfo(link).isSymLink());
        QCOMPARE(port.received(), QByteArray());
        // The device is gone: the port reports a failure.
        port.send("AT");
        QTRY_VERIFY_WITH_TIMEOUT(port.port().error() != QSerialPort::NoError, 3000);

        QVERIFY(sim.waitForRecords(1));
        const QJsonObject record = sim.records().constFirst();
        QCOMPARE(record.value("ended").toString(), QStringLiteral("vanished"));
        QCOMPARE(record.value("result").toString(), QStringLiteral("incomplete"));
        QCOMPARE(record.value("centre").toString(), kCentre);
    }

    void trafficLog()
    {
        QTemporaryDir dir;
        const QString log = dir.filePath("modem.log");
        ModemSimProcess sim;
        QVERIFY(sim.start({"--log", log}));
        SimPort port;
        QVERIFY(port.open(sim.device()));
        port.send("ATE0");
        QVERIFY(port.waitForExactly("ATE0\r" + kOk));
        port.close();
        const auto readLog = [&log] {
            QFile file(log);
            return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        };
        // The simulator notices the close in its own time, so the log is polled. Once the hang-up
        // entry is there, the earlier traffic can be checked in a single reading.
        QTRY_VERIFY(readLog().contains(u"hang-up"));
        const QString text = readLog();
        const QString stamp = QStringLiteral("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{6} ");
        // The (?m) option lets ^ and $ match at each line, so an entry has to be complete: a time
        // stamp with six decimals, the direction and the text, with control characters written as
        // names such as <CR>. Escaping keeps the literal part from being read as pattern syntax.
        QVERIFY2(
            text.contains(QRegularExpression(QStringLiteral("(?m)^") + stamp +
                                             QRegularExpression::escape("<- ATE0<CR>") + u'$')),
            qPrintable(text));
        QVERIFY2(text.contains(QRegularExpression(
                     QStringLiteral("(?m)^") + stamp +
                     QRegularExpression::escape("-> <CR><LF>OK<CR><LF>") + u'$')),
                 qPrintable(text));
    }

    void exitsAfterTheGivenCalls()
    {
        QTemporaryDir dir;
        const QString link = dir.filePath("modem");
        ModemSimProcess sim;
        QVERIFY(sim.start({"--link", link, "--calls", "1"}));
        SimPort port;
        QVERIFY(port.open(link));
        QVERIFY(echoOff(port));
        QVERIFY(runLines(port, {"AT", "ATDT" + kCentre + u';'}));
        // The answered dial must not count as a finished call. The program may stop only after the
        // hang-up that follows.
        QCOMPARE(sim.process().state(), QProcess::Running);
        port.close();
        QVERIFY(sim.process().waitForFinished(5000));
        QCOMPARE(sim.process().exitCode(), 0);
        QVERIFY(!QFileInfo(link).isSymLink());
        QCOMPARE(sim.records().size(), 1);
    }

    // The program's own command line, as a shell or a script sees it.
    void commandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out"); // the start of standard output
        QTest::addColumn<QString>("err"); // all of standard error

        // The version macro is joined to its neighbours when compiled, so it must be a string
        // literal.
        const QString version = QStringLiteral("modemsim " KELVARO_VERSION_STRING "\n");
        // clang-format off
        QTest::newRow("help")                << QStringList{"--help"}                     << EX_OK        << "Usage: " << "";
        QTest::newRow("version")             << QStringList{"--version"}                  << EX_OK        << version   << "";
        QTest::newRow("short version")       << QStringList{"-v"}                         << EX_OK        << version   << "";
        QTest::newRow("unknown option")      << QStringList{"--bogus"}                    << EX_USAGE     << ""        << "modemsim: Unknown option 'bogus'.\n";
        // The rule has an action but no colon and pattern, so it is refused as a usage error
        // before any device is made.
        QTest::newRow("bad fault rule")      << QStringList{"--fault", "error"}           << EX_USAGE     << ""        << "modemsim: fault 'error': expected ACTION[=MS][@N]:PATTERN\n";
        // This row and the next need /nonexistent to be missing on the test machine, and they
        // compare the system's own error text word for word.
        QTest::newRow("log cannot be made")  << QStringList{"--log", "/nonexistent/m.log"} << EX_CANTCREAT << ""       << "modemsim: cannot open log /nonexistent/m.log: No such file or directory\n";
        QTest::newRow("link cannot be made") << QStringList{"--link", "/nonexistent/modem"} << EX_CANTCREAT << ""      << "modemsim: link /nonexistent/modem: symlink: No such file or directory\n";
        // clang-format on
    }

    void commandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);

        QProcess process;
        process.start(ModemSimProcess::program(), arguments);
        // This also returns false if the program could not be started, so the output and exit code
        // below come from a real run.
        QVERIFY(process.waitForFinished(5000));
        // Checked first because the exit code means something only after a normal exit.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), exitCode);
        const QString stdOut = QString::fromUtf8(process.readAllStandardOutput());
        // An empty expectation needs its own case: any text starts with an empty string, so
        // startsWith alone would accept unwanted output.
        QVERIFY2(out.isEmpty() ? stdOut.isEmpty() : stdOut.startsWith(out), qPrintable(stdOut));
        QCOMPARE(QString::fromUtf8(process.readAllStandardError()), err);
    }

    // The help lists every option and the fault rules' form.
    void helpNamesEveryOption()
    {
        QProcess process;
        process.start(ModemSimProcess::program(), {QStringLiteral("--help")});
        QVERIFY(process.waitForFinished(5000));
        const QString help = QString::fromUtf8(process.readAllStandardOutput());
        for (const char* option :
             {"--help", "--version", "--link <PATH>", "--record <FILE>", "--log <FILE>",
              "--calls <N>", "--dial-ms-per-digit <MS>", "--reply-delay <MS>", "--fault <RULE>",
              "--vanish-after <N>", "ACTION[=MS][@N]:PATTERN", "lastCommand", "lastReply"})
            QVERIFY2(help.contains(QLatin1StringView(option)), option);
    }

    // A link left by a killed run is replaced; another file at the path is not touched.
    void linkReplacesOnlyALink()
    {
        QTemporaryDir dir;
        const QString stale = dir.filePath("stale");
        // The target is never created, so the link dangles, as one does after its device has gone.
        QVERIFY(QFile::link(dir.filePath("gone"), stale));
        ModemSimProcess sim;
        QVERIFY(sim.start({"--link", stale}));
        QCOMPARE(QFileInfo(stale).symLinkTarget(), sim.device());

        const QString file = dir.filePath("notes.txt");
        QFile notes(file);
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write("keep me\n");
        // Closing writes the buffered text to disk before the other process meets the file. The
        // same object is opened again below to read what is left.
        notes.close();
        QProcess refused;
        refused.start(ModemSimProcess::program(), {"--link", file});
        QVERIFY(refused.waitForFinished(5000));
        QCOMPARE(refused.exitCode(), EX_CANTCREAT);
        QVERIFY(notes.open(QIODevice::ReadOnly));
        QCOMPARE(notes.readAll(), QByteArray("keep me\n"));
    }

    void terminateRemovesTheLink()
    {
        QTemporaryDir dir;
        const QString link = dir.filePath("modem");
        ModemSimProcess sim;
        QVERIFY(sim.start({"--link", link}));
        QVERIFY(QFileInfo(link).isSymLink());
        // On Unix this sends SIGTERM. A process killed by the signal would be reported as a crash,
        // so the NormalExit below shows that the program caught it and had the chance to remove
        // its link.
        sim.process().terminate();
        QVERIFY(sim.process().waitForFinished(5000));
        QCOMPARE(sim.process().exitStatus(), QProcess::NormalExit);
        QVERIFY(!QFileInfo(link).isSymLink());
    }
};

// Runs the tests under a QCoreApplication, which gives the processes and serial ports their event
// loop without needing a display.
QTEST_GUILESS_MAIN(TestModemSim)
#include "tst_modemsim.moc"
