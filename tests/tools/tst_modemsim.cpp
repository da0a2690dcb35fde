// SPDX-License-Identifier: GPL-3.0-or-later
#include "ModemSimProcess.h"
#include "message/MessageEncoder.h"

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

using namespace kelvaro;

namespace {

// The verbose replies carry CR LF on both sides. After ATV0 a reply is a digit and a CR instead,
// which is why the numeric rows spell theirs out.
const QByteArray kOk("\r\nOK\r\n");
const QByteArray kError("\r\nERROR\r\n");
const QByteArray kNoCarrier("\r\nNO CARRIER\r\n");

// The hyphens are meant to survive: the record gives the number back as it was dialled, although
// they cost no dialling time.
const QString kCentre = QStringLiteral("030-77-161");
const QString kDestination = QStringLiteral("09012345678");

// Every command line of a call after the modem test: centre, destination,
// setup codes, mode, the message's dial strings and the end code.
QStringList callLines(const QString& prefix, const QString& mode, const QStringList& codes)
{
    // The semicolon brings the modem back to command mode with an OK after each dial string.
    // Without it the answer is NO CARRIER and the call is over.
    QStringList lines{prefix + kCentre + u';', prefix + kDestination + u';'};
    // With prefix ATDT and mode 1 the lines after the two numbers are ATDT#; ATDT#; ATDT99#;
    // ATDT1; then one line for each message code, and at the end ATDT1; as the end code.
    QStringList keyed{QStringLiteral("#"), QStringLiteral("#"), QStringLiteral("99#"), mode};
    keyed += codes;
    // The end code is 1 in both modes. It counts as the end code only because the run before it is
    // closed; inside a run it would be a digit of the message.
    keyed += QStringLiteral("1");
    for (const QString& k : keyed)
        lines += prefix + k + u';';
    return lines;
}

// A value that is absent or not an array gives an empty list, so a record without the field fails
// the comparison instead of stopping the test.
QStringList jsonStrings(const QJsonValue& value)
{
    QStringList list;
    for (const QJsonValue& v : value.toArray())
        list += v.toString();
    return list;
}

} // namespace

// Every test but the first runs a simulator process of its own and talks to its device through a
// SimPort, as a dialling program would. What the modem answers is checked on the port; what it
// understood of a call is checked in the record, which comes out when the call ends. Closing the
// port is the normal hang-up, so the usual order is start, open, echo off, dial, close and wait
// for the record.
class TestModemSim : public QObject
{
    Q_OBJECT

private:
    // Sends each line with echo off and waits for its OK.
    bool runLines(SimPort& port, const QStringList& lines)
    {
        for (const QString& line : lines) {
            // Clearing first leaves just the reply to this line in the buffer. The comparison is
            // with everything received, so a leftover byte would make it fail.
            port.clear();
            // The line carries no CR of its own; the echo of "ATE0" as "ATE0\r" shows that send()
            // supplies it.
            port.send(line.toLatin1());
            if (!port.waitForExactly(kOk)) {
                qWarning() << "no OK to" << line << "got" << port.received();
                return false;
            }
        }
        return true;
    }

    bool echoOff(SimPort& port)
    {
        port.clear();
        port.send("ATE0");
        // The echo is still on while ATE0 itself comes in, so the command is returned once more
        // before the OK. This holds only if the echo was on before the call.
        return port.waitForExactly("ATE0\r" + kOk);
    }

    // Starts the simulator, opens its device and switches the echo off.
    bool startQuiet(ModemSimProcess& sim, SimPort& port, const QStringList& arguments)
    {
        // The order counts: the device can be opened only once the simulator runs, and echoOff()
        // expects a modem that still echoes. The && stops at the first step that fails.
        return sim.start(arguments) && port.open(sim.device()) && echoOff(port);
    }

private slots:
    void initTestCase()
    {
        // A failure here makes Qt Test skip the other tests, which gives one clear message with
        // the path instead of a failed start in each of them.
        QVERIFY2(QFileInfo(ModemSimProcess::program()).isExecutable(),
                 qPrintable(ModemSimProcess::program()));
    }

    void replies_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QByteArray>("expected");

        // The expected bytes include the echo, so a row that has not sent ATE0 beforehand has to
        // list "AT\r" ahead of the reply.
        const QStringList off{QStringLiteral("ATE0")};
        QTest::newRow("echo on by default") << QStringList{} << QByteArray("AT") << "AT\r" + kOk;
        QTest::newRow("echo off") << off << QByteArray("AT") << kOk;
        QTest::newRow("echo back on")
            << QStringList{"ATE0", "ATE1"} << QByteArray("AT") << "AT\r" + kOk;
        // E0 alone would be valid, but the Y makes the whole line an error. The echo is therefore
        // still on for the next command: a line takes effect as a whole or not at all.
        QTest::newRow("refused line changes nothing")
            << QStringList{"ATE0Y"} << QByteArray("AT") << "AT\r" + kOk;
        QTest::newRow("lower case") << off << QByteArray("at") << kOk;
        QTest::newRow("ATZ") << off << QByteArray("ATZ") << kOk;
        QTest::newRow("ATX4") << off << QByteArray("ATX4") << kOk;
        QTest::newRow("ATM0") << off << QByteArray("ATM0") << kOk;
        QTest::newRow("ATL2") << off << QByteArray("ATL2") << kOk;
        QTest::newRow("ATS7=60") << off << QByteArray("ATS7=60") << kOk;
        QTest::newRow("AT&F0") << off << QByteArray("AT&F0") << kOk;
        QTest::newRow("ATQ0V1") << off << QByteArray("ATQ0V1") << kOk;
        QTest::newRow("several in one line")
            << off << QByteArray("ATE0 X3M1L2S0=0&C1&D2Q0V1") << kOk;
        // A register is read back as three digits in a frame of its own, with the OK after it: 45
        // gives 045.
        QTest::newRow("register read back")
            << QStringList{"ATE0", "ATS7=45"} << QByteArray("ATS7?") << "\r\n045\r\n" + kOk;
        // The line is 2 + 150 x 2 = 302 characters long.
        QTest::newRow("over-long line")
            << off << QByteArray("AT") + QByteArray("X0").repeated(150) << kError;
        QTest::newRow("unknown command") << off << QByteArray("ATY") << kError;
        QTest::newRow("not a command") << off << QByteArray("HELLO") << kError;
        QTest::newRow("echo value out of range") << off << QByteArray("ATE2") << kError;
        QTest::newRow("register without value") << off << QByteArray("ATS7") << kError;
        QTest::newRow("dial tone") << off << QByteArray("ATDT030-77-161;") << kOk;
        QTest::newRow("dial pulse") << off << QByteArray("ATDP030;") << kOk;
        QTest::newRow("dial voice") << off << QByteArray("ATDV0,030#;") << kOk;
        QTest::newRow("dial no modifier") << off << QByteArray("ATD99#;") << kOk;
        QTest::newRow("digital card dial") << off << QByteArray("AT#STX=99#;") << kOk;
        // Lacking the semicolon, the modem would have to stay on the line for a carrier, and there
        // is none.
        QTest::newRow("dial without semicolon") << off << QByteArray("ATDT123") << kNoCarrier;
        QTest::newRow("dial of a letter") << off << QByteArray("ATDTX1;") << kError;
        QTest::newRow("unknown # command") << off << QByteArray("AT#ABC=1;") << kError;
        // ATV0 changes the form of the result codes: 0 stands for OK and 4 for ERROR, each
        // followed by a CR alone.
        QTest::newRow("numeric result codes")
            << QStringList{"ATE0", "ATV0"} << QByteArray("AT") << QByteArray("0\r");
        QTest::newRow("numeric error code")
            << QStringList{"ATE0", "ATV0"} << QByteArray("ATY") << QByteArray("4\r");
    }

    void replies()
    {
        QFETCH(QStringList, before);
        QFETCH(QByteArray, command);
        QFETCH(QByteArray, expected);

        ModemSimProcess sim;
        // Without dialling time the dial rows answer as fast as the others.
        QVERIFY(sim.start({QStringLiteral("--dial-ms-per-digit"), QStringLiteral("0")}));
        SimPort port;
        QVERIFY(port.open(sim.device()));
        // Follows what the modem's echo should be, since the reply to each preparing line depends
        // on the state the lines before it have left.
        bool echo = true;
        for (const QString& line : before) {
            port.clear();
            port.send(line.toLatin1());
            // ATV0 already applies to its own reply, which comes as a digit. A new line in a
            // "before" list is expected to answer OK unless it gets a case here.
            const QByteArray reply = line == u"ATE0Y"  ? kError
                                     : line == u"ATV0" ? QByteArray("0\r")
                                                       : kOk;
            // The echo is decided by the state before this line, so the variable must not be
            // updated until the reply has been checked.
            QVERIFY2(port.waitForExactly((echo ? line.toLatin1() + '\r' : QByteArray()) + reply),
                     port.received().constData());
            // "ATE0Y" starts with ATE0 too, but it was refused and leaves the echo on; the look at
            // the reply tells the two apart.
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

        // In mode 1 two digits, row and column, make a character: 11 is ア and 12 is イ, and #
        // closes the run. Then 3 announces a switch, 2 selects digits and 1# gives １. callLines()
        // adds the end code.
        QTest::newRow("アイ１ on a tone line")
            << "ATDT"
            << "1" << QStringList{"1112#", "3", "2", "1#"} << "アイ１"
            << "CHR";
        // In mode 2 each digit is a character by itself, so 123# needs no pairs.
        QTest::newRow("numeric １２３") << "ATD"
                                        << "2" << QStringList{"123#"} << "１２３"
                                        << "NUM";
        QTest::newRow("three runs on a digital card")
            << "AT#STX="
            << "1" << QStringList{"1617#", "3", "2", "12#", "3", "1", "1819#"} << "ＡＢ１２ＣＤ"
            << "CHR";
        // 40 digits make the 20 characters a message can hold. The run is closed by its length, so
        // the end code follows without a #.
        QTest::newRow("20 characters, no closing #")
            << "ATDT"
            << "1" << QStringList{"1112131415212223242531323334354142434445"}
            << "アイウエオカキクケコサシスセソタチツテト"
            << "CHR";
        QTest::newRow("20 digits") << "ATDP"
                                   << "2" << QStringList{"12345678901234567890"}
                                   << "１２３４５６７８９０１２３４５６７８９０"
                                   << "NUM";
        // A 0 stands for row or column 10. The digits split into 01, 10, 05 and 00, which give ワ,
        // Ｅ, ゜ and the wide space.
        QTest::newRow("row and column 10")
            << "ATDT"
            << "1" << QStringList{"01100500#"} << QStringLiteral("ワＥ゜\u3000") << "CHR";

        // A message that changes kind at every character, as the encoder keys it.
        const QString alternating = QStringLiteral("１ア２イ３ウ４エ５オ６カ７キ８ク９ケ０コ");
        // The codes come from the encoder, so this row checks that encoder and simulator agree.
        // The mode is still given by hand: 2, because the first character is a digit.
        MessageResults encoded;
        EncodeMessage(alternating, encoded);
        QStringList codes;
        // The codes start at index 1 and the entry that begins with "End-Message" closes them. It
        // is a marker, not something to dial, and the loop relies on it to stop.
        for (int i = 1; !encoded.MessageCodes[i].startsWith(u"End-Message"); ++i)
            codes += encoded.MessageCodes[i];
        // The recorded mode is the one the message starts in: NUM here, although the last
        // character is a kana.
        QTest::newRow("20 characters changing kind each time")
            << "ATDT"
            << "2" << codes << alternating << "NUM";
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
        // The AT in front is the modem test. It is no part of the call, so it is left out of the
        // lines compared with the record's dials at the end.
        QVERIFY(runLines(port, QStringList{QStringLiteral("AT")} + lines));
        // The end code completes the message but does not end the call; the record has to wait for
        // the hang-up.
        QVERIFY2(sim.records().isEmpty(), "a record before the hang-up");
        port.close();
        QVERIFY(sim.waitForRecords(1));

        const QJsonObject record = sim.records().constFirst();
        QCOMPARE(record.value("result").toString(), QStringLiteral("complete"));
        // An absent field also reads as an empty string, so this accepts a record without an error
        // as well as one with an empty error.
        QCOMPARE(record.value("error").toString(), QString());
        QCOMPARE(record.value("ended").toString(), QStringLiteral("hang-up"));
        QCOMPARE(record.value("centre").toString(), kCentre);
        QCOMPARE(record.value("destination").toString(), kDestination);
        QCOMPARE(record.value("mode").toString(), mode);
        QCOMPARE(record.value("message").toString(), message);
        // The dials are kept as whole command lines, with prefix and semicolon, in the order they
        // were sent.
        QCOMPARE(jsonStrings(record.value("dials")), lines);
    }

    void badKeying_data()
    {
        QTest::addColumn<QStringList>("keyed");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("errorPart");

        // The three setup codes of a correct call. Rows that add to them get as far as choosing
        // the mode; what was keyed too early or wrongly before that is written out in full.
        const QStringList setup{"#", "#", "99#"};
        // "incomplete" means that the keys were right as far as they went; "invalid" means that a
        // key was wrong where it stood.
        QTest::newRow("hang-up in the setup codes") << QStringList{"#", "#"} << "incomplete"
                                                    << ""
                                                    << "setup codes";
        QTest::newRow("hang-up before the end code")
            << setup + QStringList{"1", "1112#"} << "incomplete"
            << "アイ"
            << "end code";
        // 111 is one whole pair and half of another. The finished character stays in the message
        // and the single digit is dropped.
        QTest::newRow("hang-up inside a character code")
            << setup + QStringList{"1", "111"} << "incomplete"
            << "ア"
            << "character code";
        // The 3 after the run announces a switch, but the hang-up comes before the digit that
        // names the new mode.
        QTest::newRow("hang-up after a mode switch")
            << setup + QStringList{"1", "11#", "3"} << "incomplete"
            << "ア"
            << "mode switch";
        QTest::newRow("wrong setup code") << QStringList{"#", "9#"} << "invalid"
                                          << ""
                                          << "setup";
        QTest::newRow("mode that does not exist") << setup + QStringList{"5"} << "invalid"
                                                  << ""
                                                  << "mode";
        // 11 gives ア, the next 1 opens a pair, and the # stands where its second digit is due.
        QTest::newRow("# inside a character code") << setup + QStringList{"1", "111#"} << "invalid"
                                                   << "ア"
                                                   << "second digit";
        // The # comes straight after the mode, so there is no character for it to close.
        QTest::newRow("# closing nothing") << setup + QStringList{"1", "#"} << "invalid"
                                           << ""
                                           << "empty run";
        // After a closed run only 1, the end code, or 3, a switch, can follow; 5 is neither.
        QTest::newRow("neither end code nor switch after a run")
            << setup + QStringList{"1", "11#", "5"} << "invalid"
            << "ア"
            << "after a run";
        QTest::newRow("switch to a mode that does not exist")
            << setup + QStringList{"1", "11#", "3", "7"} << "invalid"
            << "ア"
            << "mode";
        // The digit before the star has been decoded by then, so it remains in the message.
        QTest::newRow("star in the message") << setup + QStringList{"2", "1*#"} << "invalid"
                                             << "１"
                                             << "'*'";
        QTest::newRow("digits after the end code")
            << setup + QStringList{"2", "1#", "1", "5"} << "invalid"
            << "１"
            << "after the end code";
        // The twentieth digit closes the run by itself. The 21st, a 1, is then taken as the end
        // code, and the 1 dialled after it is one key too many. That is why the error speaks of
        // the end code and not of the length.
        QTest::newRow("21 digits")
            << setup + QStringList{"2", "123456789012345678901", "1"} << "invalid"
            << "１２３４５６７８９０１２３４５６７８９０"
            << "after the end code";
    }

    void badKeying()
    {
        QFETCH(QStringList, keyed);
        QFETCH(QString, result);
        QFETCH(QString, message);
        QFETCH(QString, errorPart);

        ModemSimProcess sim;
        SimPort port;
        QVERIFY(
            startQuiet(sim, port, {QStringLiteral("--dial-ms-per-digit"), QStringLiteral("0")}));
        // callLines() is not used here because it would add correct setup and end codes; the rows
        // need to stop or go wrong at a place of their own.
        QStringList lines{"ATDT" + kCentre + u';', "ATDT" + kDestination + u';'};
        for (const QString& k : keyed)
            lines += "ATDT" + k + u';';
        // Each line still has to get its OK: the modem does not judge the keys it dials, so wrong
        // keying shows up only in the record.
        QVERIFY(runLines(port, lines));
        port.close();
        QVERIFY(sim.waitForRecords(1));

        const QJsonObject record = sim.records().constFirst();
        QCOMPARE(record.value("result").toString(), result);
        QCOMPARE(record.value("message").toString(), message);
        // The record holds the bare keys after the two numbers, joined without prefix or
        // semicolon. Keys that follow the error are in it too.
        QCOMPARE(record.value("keyed").toString(), keyed.join(QString()));
        const QString error = record.value("error").toString();
        // Only a telling part of the text is compared, so the wording around it can change.
        QVERIFY2(error.contains(errorPart), qPrintable(error));
    }

    void callEnds_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("ended");

        QTest::newRow("hang-up command") << QByteArray("ATH") << kOk << "ATH";
        QTest::newRow("reset") << QByteArray("ATZ") << kOk << "ATZ";
        // The missing semicolon gives up the call, so NO CARRIER is both the reply and the
        // recorded reason.
        QTest::newRow("dial without semicolon")
            << QByteArray("ATDT99#") << kNoCarrier << "no carrier";
    }

    // A call also ends without closing the device; the next dial starts a new one.
    void callEnds()
    {
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, reply);
        QFETCH(QString, ended);

        ModemSimProcess sim;
        SimPort port;
        QVERIFY(startQuiet(sim, port, {}));
        // One dial string is enough to open a call; the line under test then has something to end.
        QVERIFY(runLines(port, {"ATDT" + kCentre + u';'}));
        port.clear();
        port.send(line);
        QVERIFY(port.waitForExactly(reply));
        // The port is still open at this point, so the record has to come from the command and not
        // from a hang-up.
        QVERIFY(sim.waitForRecords(1));
        QCOMPARE(sim.records().constFirst().value("ended").toString(), ended);
        QCOMPARE(sim.records().constFirst().value("centre").toString(), kCentre);

        // ATZ has switched the echo back on, ATH has not.
        port.clear();
        port.send("ATE0");
        // Only the end is compared, because the echo of ATE0 comes first in some rows and not in
        // others.
        QTRY_VERIFY(port.received().endsWith(kOk));
        // The first number dialled in a new call is its centre again, which shows that the earlier
        // call's state is gone.
        QVERIFY(runLines(port, {"ATDT0120;"}));
        port.close();
        QVERIFY(sim.waitForRecords(2));
        QCOMPARE(sim.records().at(1).value("centre").toString(), QStringLiteral("0120"));
    }

    void callEndsBeforeTheDestination()
    {
        ModemSimProcess sim;
        SimPort port;
        QVERIFY(startQuiet(sim, port, {}));
        // A call dropped this early still gets a record, with the number known so far and an empty
        // destination.
        QVERIFY(runLines(port, {"AT", "ATDT" + kCentre + u';'}));
        port.close();
        QVERIFY(sim.waitForRecords(1));
        const QJsonObject record = sim.records().constFirst();
        QCOMPARE(record.value("result").toString(), QStringLiteral("incomplete"));
        QCOMPARE(record.value("centre").toString(), kCentre);
        QCOMPARE(record.value("destination").toString(), QString());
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
        // Reads the file afresh each time, since the simulator keeps adding to it. A log that
        // cannot be opened counts as empty.
        const auto readLog = [&log] {
            QFile file(log);
            return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        };
        ModemSimProcess sim;
        QVERIFY(sim.start({"--link", link, "--record", recordFile, "--log", log}));
        // The link is a name of the user's choosing for the real device, whose path the system
        // assigns.
        QCOMPARE(QFileInfo(link).symLinkTarget(), sim.device());

        const QStringList messages{QStringLiteral("アイ１"), QStringLiteral("１２３")};
        for (int call = 1; call <= 2; ++call) {
            // The port belongs to the loop body, so each call opens the device anew through the
            // same link.
            SimPort port;
            QVERIFY(port.open(link));
            port.send("AT");
            // The echo has to be on again although the call before switched it off, and nothing
            // may come ahead of it: an old reply left in the device would break the exact match.
            QVERIFY2(port.waitForExactly("AT\r" + kOk), port.received().constData());
            QVERIFY(echoOff(port));
            MessageResults encoded;
            EncodeMessage(messages[call - 1], encoded);
            QStringList codes;
            for (int i = 1; !encoded.MessageCodes[i].startsWith(u"End-Message"); ++i)
                codes += encoded.MessageCodes[i];
            const QString mode = encoded.MessageMode == u"NUM" ? "2" : "1";
            QVERIFY(runLines(port, callLines("ATDT", mode, codes)));
            // A reply left unread in the device when it closes must not reach
            // the next call: wait for it without letting the port read it.
            const qsizetype logged = readLog().count(u"-> ");
            port.send("AT");
            // Pushes the command out without returning to the event loop, where the port would
            // also read the reply.
            QVERIFY(port.port().waitForBytesWritten(1000));
            // A plain sleep is used because QTest::qWait() would run the event loop and let the
            // port take the reply. The deadline keeps a lost reply from hanging the test; the
            // comparison after the loop then fails.
            QDeadlineTimer deadline(3000);
            while (readLog().count(u"-> ") == logged && !deadline.hasExpired())
                QThread::msleep(5);
            QCOMPARE(readLog().count(u"-> "), logged + 1);
            port.close();
            // The count covers all calls since the simulator started, so the second round waits
            // for two records.
            QVERIFY(sim.waitForRecords(call));
            const QJsonObject record = sim.records().at(call - 1);
            QCOMPARE(record.value("call").toInt(), call);
            QCOMPARE(record.value("result").toString(), QStringLiteral("complete"));
            QCOMPARE(record.value("message").toString(), messages[call - 1]);
        }

        QFile file(recordFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Without the trim, the newline after the last record would add an empty third line.
        const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
        QCOMPARE(lines.size(), 2);
        // The text is searched as it stands, so the file has to be compact JSON with no space
        // after the colon.
        QVERIFY(lines[1].contains("\"call\":2"));
    }

    void faults_data()
    {
        QTest::addColumn<QStringList>("rules");
        QTest::addColumn<QStringList>("commands");
        QTest::addColumn<QList<QByteArray>>("replies"); // "" = none

        // A pattern without wildcards matches that command line alone; ATDT1; passes untouched.
        QTest::newRow("error") << QStringList{"error:ATDT#;"} << QStringList{"ATDT#;", "ATDT1;"}
                               << QList<QByteArray>{kError, kOk};
        QTest::newRow("no carrier glob")
            << QStringList{"no-carrier:ATD*"} << QStringList{"ATDT99#;", "AT"}
            << QList<QByteArray>{kNoCarrier, kOk};
        QTest::newRow("garbage") << QStringList{"garbage:AT"} << QStringList{"AT"}
                                 << QList<QByteArray>{"\r\n\x7f~ok{\x01\xfe\xff}ERR\r\n"};
        // The silent command gets an empty entry. The bytes after the second command have to be
        // its OK alone, which shows that the first one had no answer.
        QTest::newRow("nothing") << QStringList{"silent:AT"} << QStringList{"AT", "ATZ"}
                                 << QList<QByteArray>{"", kOk};
        QTest::newRow("only the second match")
            << QStringList{"error@2:AT"} << QStringList{"AT", "AT", "AT"}
            << QList<QByteArray>{kOk, kError, kOk};
        // Slashes around the pattern make it a regular expression instead of a glob.
        QTest::newRow("regular expression")
            << QStringList{"no-carrier:/^ATDT9/"} << QStringList{"ATDT99#;", "ATDT1;"}
            << QList<QByteArray>{kNoCarrier, kOk};
        // [0-9] needs a digit before the #, so ATDT#; does not match and gets its OK.
        QTest::newRow("glob character set")
            << QStringList{"error:ATDT[0-9]#;"} << QStringList{"ATDT1#;", "ATDT#;"}
            << QList<QByteArray>{kError, kOk};
        // The normal OK is sent as well; the second one follows on its own, so two are expected
        // for one command.
        QTest::newRow("late extra OK")
            << QStringList{"late-ok=100:AT"} << QStringList{"AT"} << QList<QByteArray>{kOk + kOk};
        // On the first AT the garbage rule has matched only once and does not fire, so the error
        // rule answers. On the second both apply and the earlier rule wins. A rule's matches
        // therefore count even when another rule gives the reply.
        QTest::newRow("first replacing rule wins")
            << QStringList{"garbage@2:AT", "error:AT"} << QStringList{"AT", "AT"}
            << QList<QByteArray>{kError, "\r\n\x7f~ok{\x01\xfe\xff}ERR\r\n"};
    }

    void faults()
    {
        QFETCH(QStringList, rules);
        QFETCH(QStringList, commands);
        QFETCH(QList<QByteArray>, replies);

        QStringList arguments{"--dial-ms-per-digit", "0"};
        // Each rule needs its own --fault, and the order is kept because it decides which rule
        // wins.
        for (const QString& rule : rules)
            arguments += {"--fault", rule};
        ModemSimProcess sim;
        SimPort port;
        // The ATE0 sent here must not be hit by a rule: the pattern AT covers only the whole line
        // "AT". A rule that also matched ATE0 would spoil the setup or use up one of its counts.
        QVERIFY(startQuiet(sim, port, arguments));
        port.clear();
        // The replies are collected over all commands and the port is not cleared in between, so
        // an unexpected byte after an earlier command still makes a later comparison fail.
        QByteArray expected;
        for (qsizetype i = 0; i < commands.size(); ++i) {
            port.send(commands[i].toLatin1());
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
        // The whole reply must be correct in the end; the rule changes when its parts arrive, not
        // what they are.
        QVERIFY(port.waitForExactly(kOk));
        // "OK" without its CR must have been a read of its own.
        QByteArray sofar;
        bool splitSeen = false;
        for (const QByteArray& chunk : port.chunks()) {
            // Adds up the reads in order. If the sum is once exactly CR LF OK, a read ended there,
            // however the bytes before it were divided.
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
        // Sent at once, because the flood brings no result code to wait for.
        port.send("ATZ");
        QTRY_VERIFY_WITH_TIMEOUT(port.received().endsWith(kOk), 5000);
        const QByteArray received = port.received();
        // 4096 bytes in the 200 ms of the rule is about 20 kB per second.
        QVERIFY2(received.size() >= 4096, qPrintable(QString::number(received.size())));
        // The reply ends in "OK", CR and LF, so its O is four bytes from the end. Finding the
        // first match there proves that the noise held none.
        QCOMPARE(received.indexOf("OK\r"), received.size() - 4);
        QVERIFY(!received.contains("ERROR\r") && !received.contains("NO CARRIER\r"));
    }

    void replyTimes_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<int>("atLeastMs");

        QTest::newRow("reply delay")
            << QStringList{"--reply-delay", "250"} << QByteArray("AT") << 250;
        QTest::newRow("delay fault")
            << QStringList{"--fault", "delay=300:ATDT*"} << QByteArray("ATDT1;") << 300;
        // 030-77-161# has eight digits and a #, nine keys at 40 ms each, which makes 360 ms. The
        // hyphens take no time.
        QTest::newRow("dial time per digit")
            << QStringList{"--dial-ms-per-digit", "40"} << QByteArray("ATDT030-77-161#;") << 360;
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
        // The clock starts before the command is sent, so it can only measure too much. Just the
        // lower limit is checked, and a slow machine does not fail the test.
        QElapsedTimer clock;
        clock.start();
        port.send(command);
        QVERIFY(port.waitForExactly(kOk, 5000));
        QVERIFY2(clock.elapsed() >= atLeastMs, qPrintable(QString::number(clock.elapsed())));
    }

    // The device goes away in the middle of a call: the port fails, the link
    // is gone, and the record says so.
    void vanish()
    {
        QTemporaryDir dir;
        const QString link = dir.filePath("modem");
        ModemSimProcess sim;
        // Command lines are counted from the start: ATE0 is the first, the centre the second and
        // the destination the third, on which the device goes. One more line in the setup would
        // move the moment.
        QVERIFY(sim.start({"--link", link, "--vanish-after", "3"}));
        SimPort port;
        QVERIFY(port.open(link));
        QVERIFY(echoOff(port));
        QVERIFY(runLines(port, {"ATDT" + kCentre + u';'}));
        port.clear();
        port.send("ATDT" + kDestination.toLatin1() + ';');
        // The simulator ends by itself; nothing here tells it to stop.
        QTRY_COMPARE_WITH_TIMEOUT(sim.process().state(), QProcess::NotRunning, 5000);
        QCOMPARE(sim.process().exitCode(), 0);
        QVERIFY(!QFileInfo(link).isSymLink());
        // The third line gets no reply, not even a part of one.
        QCOMPARE(port.received(), QByteArray());
        // The device is gone: the port reports a failure.
        port.send("AT");
        // The port may notice the loss only some time after the write, so the error is polled for.
        QTRY_VERIFY_WITH_TIMEOUT(port.port().error() != QSerialPort::NoError, 3000);

        QVERIFY(sim.waitForRecords(1));
        const QJsonObject record = sim.records().constFirst();
        QCOMPARE(record.value("ended").toString(), QStringLiteral("vanished"));
        // The call had started, so losing the device still leaves a record, and the centre dialled
        // before it is kept.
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
        // The log is written by another process, so the test waits for the note about the hang-up.
        // It comes last, and by then the command and its reply are in the file.
        QTRY_VERIFY(readLog().contains(u"hang-up"));
        const QString text = readLog();
        const QString stamp = QStringLiteral("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{6} ");
        // With (?m) the ^ and $ hold at each line, so the entry has to fill a whole line after its
        // stamp. It is escaped so that no character in it acts as a pattern.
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
        // The given number counts finished calls: while the first is still open, the simulator has
        // to keep running.
        QCOMPARE(sim.process().state(), QProcess::Running);
        port.close();
        QVERIFY(sim.process().waitForFinished(5000));
        QCOMPARE(sim.process().exitCode(), 0);
        // The link must not outlive the simulator, or it would point to a device that no longer
        // exists.
        QVERIFY(!QFileInfo(link).isSymLink());
        QCOMPARE(sim.records().size(), 1);
    }

    void terminateRemovesTheLink()
    {
        QTemporaryDir dir;
        const QString link = dir.filePath("modem");
        ModemSimProcess sim;
        QVERIFY(sim.start({"--link", link}));
        QVERIFY(QFileInfo(link).isSymLink());
        // On Unix this sends SIGTERM. NormalExit below means that the simulator caught it and left
        // by itself; a process killed by the signal would be reported as a crash and would leave
        // the link behind.
        sim.process().terminate();
        QVERIFY(sim.process().waitForFinished(5000));
        QCOMPARE(sim.process().exitStatus(), QProcess::NormalExit);
        QVERIFY(!QFileInfo(link).isSymLink());
    }
};

QTEST_GUILESS_MAIN(TestModemSim)
#include "tst_modemsim.moc"
