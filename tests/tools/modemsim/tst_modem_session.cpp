// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated modem and message centre from the port's side, with no
// port and no clock: bytes in; echo, replies with their times and call
// records out. The pty, real time and the vanishing device are the process
// tests' business (tst_modemsim).
#include "message/MessageEncoder.h"
#include "modemsim/ModemSession.h"
#include "modemsim/TrafficLog.h"
#include "support/CallLines.h"

#include <QTest>

using namespace kelvaro;
using namespace kelvaro::modemsim;

namespace {

// The expected replies are spelled out byte by byte instead of being taken from
// HayesInterpreter::frame(), so a change in the framing makes these tests fail.
const QByteArray kOk("\r\nOK\r\n");
const QByteArray kError("\r\nERROR\r\n");
const QByteArray kNoCarrier("\r\nNO CARRIER\r\n");
// Each hex escape is followed by a character that is no hex digit. Were one to follow directly,
// C++ would read it as part of the escape and the bytes would change.
const QByteArray kGarbage("\r\n\x7f~ok{\x01\xfe\xff}ERR\r\n");

// References to the numbers shared with the call helpers, so the records are compared with the
// same numbers that callLines() dials.
const QString& kCentre = test::kCallCentre;
const QString& kDestination = test::kCallDestination;

// Builds a session from command line arguments, so the tests also cover how options and fault
// rules are read. Refused arguments give a warning and no session; callers must check the result
// before they use it.
std::optional<ModemSession> session(const QStringList& arguments)
{
    int exitCode = 0;
    QString message;
    // The program name goes in front because parse() expects a whole argument list with it as the
    // first element.
    const auto options =
        SimOptions::parse(QStringList{QStringLiteral("modemsim")} + arguments, &exitCode, &message);
    if (!options) {
        qWarning() << message;
        return std::nullopt;
    }
    return ModemSession(*options);
}

// What the other side hears when it writes the input and waits for each
// reply: the echo, then each reply's outputs in the order they go out.
// Written one byte at a time, or all at once.
struct Heard
{
    // The echo and every output joined together, without their times. Tests that care about when
    // something is sent call take() themselves.
    QByteArray bytes;
    // Records handed out with an answer, because a command line ended the call or the device
    // vanished. A call still open is not here; endCall() fetches it.
    std::vector<CallRecord> records;
    // Every answer as it came, for checks on vanish or on the record of one particular line.
    std::vector<ModemAnswer> answers;
};

// Plays the program on the other side of the port. take() uses up its argument only as far as the
// end of one command line, so each part is offered again until it is empty. "AT\rATY\r" in one
// write thus takes two rounds and gives OK, then ERROR.
Heard feed(ModemSession& modem, const QByteArray& input, bool byteByByte = false)
{
    Heard heard;
    // The lower bound of 1 keeps the step positive even for empty input, for which the loop does
    // not run at all.
    const qsizetype step = byteByByte ? 1 : std::max<qsizetype>(1, input.size());
    for (qsizetype at = 0; at < input.size(); at += step) {
        QByteArray part = input.mid(at, step);
        while (!part.isEmpty()) {
            ModemAnswer answer = modem.take(part);
            heard.bytes += answer.echo;
            for (const TimedOutput& out : answer.outputs)
                heard.bytes += out.bytes;
            if (answer.record)
                heard.records.push_back(*answer.record);
            heard.answers.push_back(answer);
            // After the device has vanished the rest of the input is not offered any more. The
            // answers up to here are still returned.
            if (answer.vanish)
                return heard;
        }
    }
    return heard;
}

// The echo is on while ATE0 arrives, so the command itself still comes back, and only the lines
// after it do not. This is a command line like any other: it counts for --vanish-after and is
// matched against the fault rules.
bool echoOff(ModemSession& modem)
{
    return feed(modem, "ATE0\r").bytes == "ATE0\r" + kOk;
}

// Sends each line and checks that it got exactly its OK.
bool runLines(ModemSession& modem, const QStringList& lines)
{
    // Needs the echo off. With it on, each answer would start with the line itself and never equal
    // the bare OK. The first line that fails ends the run, and the warning names it.
    for (const QString& line : lines) {
        const QByteArray heard = feed(modem, line.toLatin1() + '\r').bytes;
        if (heard != kOk) {
            qWarning() << "no OK to" << line << "got" << heard;
            return false;
        }
    }
    return true;
}

using test::callLines;

// Only the dials the session put in the record, in order. Refused and faulted dials can be shown
// to be missing this way.
QStringList dialLines(const CallRecord& record)
{
    QStringList lines;
    for (const Dial& dial : record.dials)
        lines += dial.line;
    return lines;
}

// "MS BYTES", and " end" on the output that ends the reply.
QStringList timeline(const std::vector<TimedOutput>& outputs)
{
    // An output of CR LF after 50 ms that closes the reply becomes "50 <CR><LF> end", so one
    // comparison covers time, bytes and the end mark.
    QStringList lines;
    for (const TimedOutput& out : outputs)
        lines += QStringLiteral("%1 %2%3")
                     .arg(out.after.count())
                     .arg(TrafficLog::visible(out.bytes), out.endsReply ? " end" : "");
    return lines;
}

} // namespace

class TestModemSession : public QObject
{
    Q_OBJECT

private slots:
    void replies_data()
    {
        QTest::addColumn<bool>("quiet"); // echo off first
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("expected");

        using B = QByteArray;
        // 300 characters; with "AT" in front that makes 302, well over the limit of 255.
        const QByteArray x0s = QByteArray("X0").repeated(150);
        // 2 + 252 + 1 = 255 characters, exactly the limit. The last X has no number and is read as
        // X0, so the line is valid.
        const QByteArray longest = "AT" + QByteArray("X0").repeated(126) + 'X';
        // clang-format off
        QTest::newRow("echo on by default")         << false << B("AT\r")                      << "AT\r" + kOk;
        QTest::newRow("echo off")                   << true  << B("AT\r")                      << kOk;
        // The echo is still off while ATE1 arrives, so only the AT after it comes back.
        QTest::newRow("echo back on")               << true  << B("ATE1\rAT\r")                << kOk + "AT\r" + kOk;
        // The second line is echoed, which shows that the E0 in the refused line did not take
        // effect.
        QTest::newRow("refused line changes nothing") << false << B("ATE0Y\rAT\r")            << "ATE0Y\r" + kError + "AT\r" + kOk;
        QTest::newRow("ATZ switches the echo on")   << true  << B("ATZ\rAT\r")                 << kOk + "AT\r" + kOk;
        QTest::newRow("lower case")                 << true  << B("at\r")                      << kOk;
        QTest::newRow("ATZ")                        << true  << B("ATZ\r")                     << kOk;
        QTest::newRow("ATX4")                       << true  << B("ATX4\r")                    << kOk;
        QTest::newRow("ATM0")                       << true  << B("ATM0\r")                    << kOk;
        QTest::newRow("ATL2")                       << true  << B("ATL2\r")                    << kOk;
        QTest::newRow("ATS7=60")                    << true  << B("ATS7=60\r")                 << kOk;
        QTest::newRow("AT&F0")                      << true  << B("AT&F0\r")                   << kOk;
        QTest::newRow("ATQ0V1")                     << true  << B("ATQ0V1\r")                  << kOk;
        QTest::newRow("several in one line")        << true  << B("ATE0 X3M1L2S0=0&C1&D2Q0V1\r") << kOk;
        QTest::newRow("register read back")         << true  << B("ATS7=45\rATS7?\r")          << kOk + "\r\n045\r\n" + kOk;
        QTest::newRow("ATI")                        << true  << B("ATI\r")                     << "\r\nKELVARO MODEMSIM\r\n" + kOk;
        QTest::newRow("ATO")                        << true  << B("ATO\r")                     << kNoCarrier;
        // Q1 already silences its own OK, and the ERROR for ATY is held back too. The one OK heard
        // belongs to Q0, which ends the silence before it is answered.
        QTest::newRow("quiet until Q0")             << true  << B("ATQ1\rAT\rATY\rATQ0\r")     << kOk;
        // V0 applies to its own reply as well: its OK already arrives as a digit.
        QTest::newRow("numeric result codes")       << true  << B("ATV0\rAT\r")                << B("0\r0\r");
        QTest::newRow("numeric error code")         << true  << B("ATV0\rATY\r")               << B("0\r4\r");
        QTest::newRow("unknown command")            << true  << B("ATY\r")                     << kError;
        QTest::newRow("not a command")              << true  << B("HELLO\r")                   << kError;
        QTest::newRow("echo value out of range")    << true  << B("ATE2\r")                    << kError;
        QTest::newRow("register without value")     << true  << B("ATS7\r")                    << kError;
        // The size keeps the NUL and the CR behind it in the input.
        QTest::newRow("NUL in the line")            << true  << B("AT\0\r", 4)                 << kError;
        QTest::newRow("byte above ASCII")           << true  << B("AT\xe9\r")                  << kError;
        QTest::newRow("longest line")               << true  << longest + '\r'                 << kOk;
        // Cut to 255 characters this line equals the longest one above, which gets OK. The ERROR
        // therefore comes from the overflow and not from the text that is left.
        QTest::newRow("over-long line")             << true  << "AT" + x0s + '\r'              << kError;
        QTest::newRow("line after an over-long one") << true << "AT" + x0s + "\rAT\r"          << kError + kOk;
        QTest::newRow("dial tone")                  << true  << B("ATDT030-77-161;\r")         << kOk;
        QTest::newRow("dial pulse")                 << true  << B("ATDP030;\r")                << kOk;
        QTest::newRow("dial voice")                 << true  << B("ATDV0,030#;\r")             << kOk;
        QTest::newRow("dial no modifier")           << true  << B("ATD99#;\r")                 << kOk;
        QTest::newRow("digital card dial")          << true  << B("AT#STX=99#;\r")             << kOk;
        QTest::newRow("dial without semicolon")     << true  << B("ATDT123\r")                 << kNoCarrier;
        QTest::newRow("dial of a letter")           << true  << B("ATDTX1;\r")                 << kError;
        QTest::newRow("unknown # command")          << true  << B("AT#ABC=1;\r")               << kError;
        // Characters are echoed as they arrive, with no wait for the CR. The reply needs a
        // complete line.
        QTest::newRow("no CR: echo, no reply")      << false << B("AT")                        << B("AT");
        QTest::newRow("no CR, echo off: nothing")   << true  << B("ATDT1;")                    << B();
        QTest::newRow("CR LF")                      << true  << B("AT\r\n")                    << kOk;
        // The reply goes out at the CR, before the LF is looked at. The LF is then echoed by
        // itself and gets no reply.
        QTest::newRow("LF echoed after the reply")  << false << B("AT\r\n")                    << "AT\r" + kOk + "\n";
        QTest::newRow("LF before the line")         << true  << B("\nAT\r")                    << kOk;
        // Empty lines and lines of spaces are skipped without a reply, while the interpreter alone
        // would answer ERROR to an empty one.
        QTest::newRow("blank lines get no reply")   << true  << B("\r  \r\r")                  << B();
        QTest::newRow("blank lines echoed")         << false << B("\r\r")                      << B("\r\r");
        QTest::newRow("spaces around the line")     << true  << B("  AT  \r")                  << kOk;
        QTest::newRow("backspace")                  << true  << B("ATY\b\r")                   << kOk;
        // The echo returns the raw bytes, backspace included. Only the line that is interpreted
        // has the Y taken out.
        QTest::newRow("backspace echoed")           << false << B("ATY\b\r")                   << "ATY\b\r" + kOk;
        QTest::newRow("two lines in one write")     << true  << B("AT\rATY\r")                 << kOk + kError;
        // clang-format on
    }

    // Written at once or byte by byte, the modem hears the same lines.
    void replies()
    {
        QFETCH(bool, quiet);
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, expected);

        // A fresh session for each way of writing, because settings such as ATV0 would otherwise
        // carry over into the second round.
        for (const bool byteByByte : {false, true}) {
            auto modem = session({"--dial-ms-per-digit", "0"});
            QVERIFY(modem);
            if (quiet)
                QVERIFY(echoOff(*modem));
            const Heard heard = feed(*modem, input, byteByByte);
            QCOMPARE(heard.bytes, expected);
        }
    }

    // In these rows mode code 1 goes with CHR and 2 with NUM. The codes are what is keyed after
    // it, one string per dial, and the record's mode is that of the first character even when the
    // kind changes later.
    void decodedCall_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("modeCode");
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("mode");

        using L = QStringList;
        // clang-format off
        QTest::newRow("アイ１ on a tone line")       << "ATDT"    << "1" << L{"1112#", "3", "2", "1#"}                   << "アイ１"          << "CHR";
        QTest::newRow("numeric １２３")              << "ATD"     << "2" << L{"123#"}                                    << "１２３"          << "NUM";
        // Within a message "3" announces a change of kind and the next dial names the new one. ＡＢ
        // is 1617#, then 3 and 2 lead to the digits 12#, then 3 and 1 lead back to 1819# for ＣＤ.
        QTest::newRow("three runs on a digital card") << "AT#STX=" << "1" << L{"1617#", "3", "2", "12#", "3", "1", "1819#"} << "ＡＢ１２ＣＤ" << "CHR";
        // 20 characters of two digits each make 40 digits. The message is complete at that length,
        // so no closing # is keyed.
        QTest::newRow("20 characters, no closing #") << "ATDT"    << "1" << L{"1112131415212223242531323334354142434445"} << "アイウエオカキクケコサシスセソタチツテト" << "CHR";
        QTest::newRow("20 digits")                   << "ATDP"    << "2" << L{"12345678901234567890"}                    << "１２３４５６７８９０１２３４５６７８９０" << "NUM";
        // The tenth row and the tenth column are keyed as 0. The pairs 01, 10, 05 and 00 give the
        // four characters in turn, the last being the wide space.
        QTest::newRow("row and column 10")           << "ATDT"    << "1" << L{"01100500#"}                               << QStringLiteral("ワＥ゜\u3000") << "CHR";
        // clang-format on

        // A message that changes kind at every character, as the encoder keys it.
        const QString alternating = QStringLiteral("１ア２イ３ウ４エ５オ６カ７キ８ク９ケ０コ");
        // The encoder's own codes are used here, so encoder and simulated centre have to agree on
        // the hardest case: ten digits and ten kana taking turns.
        MessageResults encoded;
        EncodeMessage(alternating, encoded);
        QStringList codes;
        // Starts at entry 1, as the mode code is passed separately, and relies on an End-Message
        // entry to stop the loop.
        for (int i = 1; !encoded.MessageCodes[i].startsWith(u"End-Message"); ++i)
            codes += encoded.MessageCodes[i];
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

        auto modem = session({"--dial-ms-per-digit", "0"});
        QVERIFY(modem && echoOff(*modem));
        const QStringList lines = callLines(prefix, modeCode, codes);
        // A plain AT before the first dial gets its OK but must not show up in the record, whose
        // dials are compared with lines alone.
        QByteArray input = "AT\r";
        for (const QString& line : lines)
            input += line.toLatin1() + '\r';
        const Heard heard = feed(*modem, input);
        // One OK for each dial and one for the AT in front.
        QCOMPARE(heard.bytes, kOk.repeated(lines.size() + 1));
        // Even a complete message does not close the call. The record is made when the call ends,
        // here by endCall().
        QVERIFY2(heard.records.empty(), "a record before the hang-up");

        const auto record = modem->endCall(QStringLiteral("hang-up"));
        QVERIFY(record);
        QCOMPARE(record->call, 1);
        QCOMPARE(record->result, QStringLiteral("complete"));
        QCOMPARE(record->error, QString());
        QCOMPARE(record->ended, QStringLiteral("hang-up"));
        QCOMPARE(record->centre, kCentre);
        QCOMPARE(record->destination, kDestination);
        QCOMPARE(record->mode, mode);
        QCOMPARE(record->message, message);
        QCOMPARE(dialLines(*record), lines);
        // The number of the last dial is irrelevant here: lastCommand holds the whole command line
        // as it was sent.
        QCOMPARE(record->lastCommand, lines.last());
        QCOMPARE(record->lastReply, QStringLiteral("OK"));
        // The first endCall() closed the call, so a second hang-up finds nothing to record.
        QVERIFY2(!modem->endCall(QStringLiteral("hang-up")), "the call was recorded twice");
    }

    // Each line is sent during an open call. ended names the kind of ending and not the typed
    // line: ATH0 is recorded as "ATH", and ATX4Z as "ATZ".
    void callEnds_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("ended");
        QTest::addColumn<bool>("echoAfter");

        // clang-format off
        QTest::newRow("hang-up command")        << QByteArray("ATH")        << kOk        << "ATH"        << false;
        QTest::newRow("ATH0")                   << QByteArray("ATH0")       << kOk        << "ATH"        << false;
        QTest::newRow("reset")                  << QByteArray("ATZ")        << kOk        << "ATZ"        << true;
        QTest::newRow("reset after other commands") << QByteArray("ATX4Z")  << kOk        << "ATZ"        << true;
        QTest::newRow("reset after a space")    << QByteArray("AT Z")       << kOk        << "ATZ"        << true;
        // Leaving command mode ends the call with "no carrier", and the settings stay as they
        // were.
        QTest::newRow("dial without semicolon") << QByteArray("ATDT99#")    << kNoCarrier << "no carrier" << false;
        QTest::newRow("card dial without semicolon") << QByteArray("AT#STX=99#") << kNoCarrier << "no carrier" << false;
        // clang-format on
    }

    // A call also ends without closing the device; the next dial starts a new one.
    void callEnds()
    {
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, reply);
        QFETCH(QString, ended);
        QFETCH(bool, echoAfter);

        auto modem = session({});
        QVERIFY(modem && echoOff(*modem));
        QVERIFY(runLines(*modem, {"ATDT" + kCentre + u';'}));
        const Heard heard = feed(*modem, line + '\r');
        QCOMPARE(heard.bytes, reply);
        // The record comes with the answer to the very line that ended the call, exactly once.
        QCOMPARE(heard.records.size(), std::size_t(1));
        QCOMPARE(heard.records[0].ended, ended);
        // The centre is still the number dialled first, also in the rows where the ending line
        // dials 99#.
        QCOMPARE(heard.records[0].centre, kCentre);
        // The command is kept as typed: "AT Z" keeps its space, although ended says "ATZ".
        QCOMPARE(heard.records[0].lastCommand, QString::fromLatin1(line));

        // ATZ has switched the echo back on, ATH has not.
        QCOMPARE(feed(*modem, "ATE0\r").bytes,
                 (echoAfter ? QByteArray("ATE0\r") : QByteArray()) + kOk);
        // Needs the echo off, which the ATE0 just before has made sure of in every row.
        QVERIFY(runLines(*modem, {"ATDT0120;"}));
        const auto second = modem->endCall(QStringLiteral("hang-up"));
        QVERIFY(second);
        // Call numbers go up within a session. The first call took 1.
        QCOMPARE(second->call, 2);
        QCOMPARE(second->centre, QStringLiteral("0120"));
        // None of the first call's dials may turn up in the second record.
        QCOMPARE(dialLines(*second), QStringList{"ATDT0120;"});
    }

    // Hanging up or resetting with no call open is answered with OK but records nothing. ATZ comes
    // last, as it switches the echo back on and a further line would be echoed.
    void noCallWithoutADial()
    {
        auto modem = session({});
        QVERIFY(modem && echoOff(*modem));
        const Heard heard = feed(*modem, "AT\rATH1\rATH\rATZ\r");
        QCOMPARE(heard.bytes, kOk.repeated(4));
        QVERIFY(heard.records.empty());
        QVERIFY(!modem->endCall(QStringLiteral("hang-up")));
    }

    // replies has one entry per command. Most rows add a line that the rule does not hit, to show
    // that the modem goes on as usual afterwards.
    void faults_data()
    {
        QTest::addColumn<QStringList>("rules");
        QTest::addColumn<QStringList>("commands");
        QTest::addColumn<QList<QByteArray>>("replies"); // "" = none

        using L = QStringList;
        using R = QList<QByteArray>;
        // clang-format off
        QTest::newRow("error")                   << L{"error:ATDT#;"}              << L{"ATDT#;", "ATDT1;"}     << R{kError, kOk};
        QTest::newRow("no carrier glob")         << L{"no-carrier:ATD*"}           << L{"ATDT99#;", "AT"}       << R{kNoCarrier, kOk};
        QTest::newRow("garbage")                 << L{"garbage:AT"}                << L{"AT"}                   << R{kGarbage};
        QTest::newRow("nothing")                 << L{"silent:AT"}                 << L{"AT", "ATZ"}            << R{"", kOk};
        QTest::newRow("only the second match")   << L{"error@2:AT"}                << L{"AT", "AT", "AT"}       << R{kOk, kError, kOk};
        QTest::newRow("regular expression")      << L{"no-carrier:/^ATDT9/"}       << L{"ATDT99#;", "ATDT1;"}   << R{kNoCarrier, kOk};
        QTest::newRow("glob character set")      << L{"error:ATDT[0-9]#;"}         << L{"ATDT1#;", "ATDT#;"}    << R{kError, kOk};
        QTest::newRow("late extra OK")           << L{"late-ok=100:AT"}            << L{"AT"}                   << R{kOk + kOk};
        // On the first AT garbage@2 has seen only one match, so error answers. On the second both
        // fire and the rule given first wins. The garbage rule therefore counted the first line
        // too, although another rule replaced its reply.
        QTest::newRow("first replacing rule wins") << L{"garbage@2:AT", "error:AT"} << L{"AT", "AT"}           << R{kError, kGarbage};
        QTest::newRow("split OK is all of OK")   << L{"split-ok:AT"}               << L{"AT"}                   << R{kOk};
        QTest::newRow("delay keeps the reply")   << L{"delay=5:AT"}                << L{"AT"}                   << R{kOk};
        // A late OK is added to whatever reply went out, even to an ERROR put there by another
        // rule.
        QTest::newRow("late OK after an error")  << L{"late-ok:AT", "error:AT"}    << L{"AT"}                   << R{kError + kOk};
        // The modem answers ERROR and does not run ATE1. The echo stays off, so the AT after it
        // comes back as a bare OK.
        QTest::newRow("a faulted command is not carried out") << L{"error:ATE1"} << L{"ATE1", "AT"}            << R{kError, kOk};
        // Replies made by a rule pass through the same framing as real ones: after ATV0, error is
        // sent as 4 and no-carrier as 3.
        QTest::newRow("faults framed as the modem is set") << L{"error:AT", "no-carrier:ATD*"} << L{"ATV0", "AT", "ATD1;"} << R{"0\r", "4\r", "3\r"};
        // Quiet mode also covers replies made by a rule, so neither line is answered.
        QTest::newRow("quiet modem, faulted")    << L{"error:AT"}                  << L{"ATQ1", "AT"}           << R{"", ""};
        // clang-format on
    }

    void faults()
    {
        QFETCH(QStringList, rules);
        QFETCH(QStringList, commands);
        QFETCH(QList<QByteArray>, replies);

        QStringList arguments{"--dial-ms-per-digit", "0"};
        for (const QString& rule : rules)
            arguments += {"--fault", rule};
        auto modem = session(arguments);
        QVERIFY(modem && echoOff(*modem));
        // All commands of a row go to one session, so match counts and settings build up from line
        // to line.
        for (qsizetype i = 0; i < commands.size(); ++i)
            QCOMPARE(feed(*modem, commands[i].toLatin1() + '\r').bytes, replies[i]);
    }

    // When each piece of a reply goes out, counted from the line's arrival.
    void timing_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QStringList>("expected");

        using L = QStringList;
        const QString ok = QStringLiteral("<CR><LF>OK<CR><LF>");
        const QString okEnd = ok + " end";
        // A round number per digit, so the times below can be worked out by counting the
        // characters that cost time.
        const L dial40{"--dial-ms-per-digit", "40"};
        // clang-format off
        QTest::newRow("at once")                   << L{}                                         << L{}       << QByteArray("AT")                << L{"0 " + okEnd};
        QTest::newRow("reply delay")               << L{"--reply-delay", "250"}                   << L{}       << QByteArray("AT")                << L{"250 " + okEnd};
        // The rule's 300 ms plus one digit at the default of 5 ms gives 305.
        QTest::newRow("delay fault and dial time") << L{"--fault", "delay=300:ATDT*"}             << L{}       << QByteArray("ATDT1;")            << L{"305 " + okEnd};
        // The general delay and the rule's delay are added, 250 + 300, and neither replaces the
        // other.
        QTest::newRow("delays add up")             << L{"--reply-delay", "250", "--fault", "delay=300:AT"} << L{} << QByteArray("AT")         << L{"550 " + okEnd};
        QTest::newRow("delay on the Nth only")     << L{"--fault", "delay=300@2:AT"}              << L{"AT"}   << QByteArray("AT")                << L{"300 " + okEnd};
        // 0 3 0 7 7 1 6 1 and # are 9 characters of 40 ms, so 360. The hyphens cost nothing.
        QTest::newRow("dial time per digit")       << dial40                                      << L{}       << QByteArray("ATDT030-77-161#;")  << L{"360 " + okEnd};
        // Only 0 , 0 3 1 count: 5 times 40 is 200. The comma takes the time of one digit.
        QTest::newRow("separators cost no time")   << dial40                                      << L{}       << QByteArray("ATDT0,(03)-W1;")    << L{"200 " + okEnd};
        QTest::newRow("digital card dial time")    << dial40                                      << L{}       << QByteArray("AT#STX=99#;")       << L{"120 " + okEnd};
        // The digits are dialled before the carrier fails to come, so NO CARRIER waits for 2 times
        // 40 ms.
        QTest::newRow("dial without semicolon")    << dial40                                      << L{}       << QByteArray("ATDT12")            << L{"80 <CR><LF>NO CARRIER<CR><LF> end"};
        QTest::newRow("refused dial: no dial time") << dial40                                     << L{}       << QByteArray("ATDTX1;")           << L{"0 <CR><LF>ERROR<CR><LF> end"};
        // The rule replaces the dial, so nothing is dialled and the ERROR goes out at once.
        QTest::newRow("faulted dial: no dial time") << dial40 + L{"--fault", "error:ATDT*"}       << L{}       << QByteArray("ATDT12;")           << L{"0 <CR><LF>ERROR<CR><LF> end"};
        // The cut falls between the letters OK and their closing CR LF. The end mark moves to the
        // second piece, as the reply is not over before it.
        QTest::newRow("split OK")                  << L{"--fault", "split-ok=300:AT"}             << L{}       << QByteArray("AT")                << L{"0 <CR><LF>OK", "300 <CR><LF> end"};
        QTest::newRow("split OK, default pause")   << L{"--fault", "split-ok:AT"}                 << L{}       << QByteArray("AT")                << L{"0 <CR><LF>OK", "50 <CR><LF> end"};
        // The info line goes out whole, together with the first half of the OK. Only the result
        // code is split.
        QTest::newRow("split after the info line") << L{"--fault", "split-ok:ATS7?"}              << L{}       << QByteArray("ATS7?")             << L{"0 <CR><LF>000<CR><LF><CR><LF>OK", "50 <CR><LF> end"};
        // The split needs the OK in words. The numeric form is a digit and a CR and goes out in
        // one piece.
        QTest::newRow("numeric reply not split")   << L{"--fault", "split-ok:AT"}                 << L{"ATV0"} << QByteArray("AT")                << L{"0 0<CR> end"};
        // The reply proper ends at 0 ms and carries the end mark. The extra OK has none, because
        // it comes after the reply is over.
        QTest::newRow("late OK")                   << L{"--fault", "late-ok=100:AT"}              << L{}       << QByteArray("AT")                << L{"0 " + okEnd, "100 " + ok};
        QTest::newRow("late OK, default pause")    << L{"--fault", "late-ok:AT"}                  << L{}       << QByteArray("AT")                << L{"0 " + okEnd, "200 " + ok};
        // The late OK is counted from the end of the reply and not from its first piece: 50 + 100
        // = 150.
        QTest::newRow("late OK after the split")   << L{"--fault", "split-ok=50:AT", "--fault", "late-ok=100:AT"} << L{} << QByteArray("AT")  << L{"0 <CR><LF>OK", "50 <CR><LF> end", "150 " + ok};
        QTest::newRow("late OK after a delay")     << L{"--reply-delay", "250", "--fault", "late-ok:AT"} << L{} << QByteArray("AT")           << L{"250 " + okEnd, "450 " + ok};
        // A silent modem sends nothing, so there is no reply that an extra OK could follow.
        QTest::newRow("silence has no late OK")    << L{"--fault", "silent:AT", "--fault", "late-ok:AT"} << L{} << QByteArray("AT")           << L{};
        // clang-format on
    }

    void timing()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, before);
        QFETCH(QByteArray, line);
        QFETCH(QStringList, expected);

        auto modem = session(arguments);
        QVERIFY(modem && echoOff(*modem));
        for (const QString& b : before)
            feed(*modem, b.toLatin1() + '\r');
        QByteArray input = line + '\r';
        // Calls take() directly, because feed() would throw the times away. The input holds one
        // CR, so a single answer covers it.
        const ModemAnswer answer = modem->take(input);
        QCOMPARE(timeline(answer.outputs), expected);
    }

    // Noise far faster than the line carries, with no result code in it; the
    // modem reads the next command only once it is over.
    void flood_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QList<int>>("times");

        QList<int> second; // a burst every 10 ms for 1 s, after the reply delay
        // 5, 15, 25 and so on up to 995: 100 bursts, the first after the 5 ms of --reply-delay
        // that flood() sets.
        for (int ms = 5; ms < 1005; ms += 10)
            second += ms;
        // clang-format off
        QTest::newRow("30 ms")                << "flood=30:AT" << QList<int>{5, 15, 25};
        // A flood of 0 ms still sends one burst, so the rule can never turn into silence.
        QTest::newRow("shorter than a burst") << "flood=0:AT"  << QList<int>{5};
        QTest::newRow("default: one second")  << "flood:AT"    << second;
        // clang-format on
    }

    void flood()
    {
        QFETCH(QString, rule);
        QFETCH(QList<int>, times);

        auto modem = session({"--fault", rule, "--reply-delay", "5"});
        QVERIFY(modem && echoOff(*modem));
        // Two lines at once, to see that take() stops after the first and leaves the second unread
        // while the noise lasts.
        QByteArray input("AT\rATZ\r");
        const ModemAnswer answer = modem->take(input);
        QCOMPARE(input, QByteArray("ATZ\r"));
        QList<int> got;
        for (const TimedOutput& out : answer.outputs) {
            got += static_cast<int>(out.after.count());
            // Bursts have a fixed size, which is also how the session's record can give 5120 bytes
            // for a flood of 50 ms: 5 times 1024.
            QCOMPARE(out.bytes.size(), 1024);
            // Within a burst no bytes may look like the end of a result code, or the program on
            // the other side could take noise for an answer.
            QVERIFY(!out.bytes.contains("OK\r") && !out.bytes.contains("ERROR\r") &&
                    !out.bytes.contains("NO CARRIER\r"));
            // Comparing addresses finds the last output, which alone ends the reply. It works only
            // because the loop variable is a reference into the vector.
            QCOMPARE(out.endsReply, &out == &answer.outputs.back());
        }
        QCOMPARE(got, times);
        // Once the flood is over, the line that was left unread gets its normal OK.
        QCOMPARE(feed(*modem, input).bytes, kOk);
    }

    // The record tells where a failed call stopped: its last command line and
    // what the modem answered to it.
    void lastExchange_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("ended");
        QTest::addColumn<QString>("lastCommand");
        QTest::addColumn<QString>("lastReply");

        using L = QStringList;
        // The first three dials of a call: centre, destination and the #. It stops before the
        // message, so most rows show where an unfinished call ended.
        const L opening{"ATDT" + kCentre + u';', "ATDT" + kDestination + u';', "ATDT#;"};
        // clang-format off
        QTest::newRow("whole call")           << L{}                                  << callLines("ATDT", "1", {"11#"}) << "hang-up" << "ATDT1;"   << "OK";
        QTest::newRow("error")                << L{"--fault", "error:ATDT#;"}         << opening                         << "hang-up" << "ATDT#;"   << "ERROR";
        // The first ATDT#; gets OK and the second is hit. The call still ends with "hang-up" and
        // not "no carrier", because a replaced dial is not carried out and leaves the call open.
        QTest::newRow("no carrier")           << L{"--fault", "no-carrier@2:ATDT#;"}  << opening + L{"ATDT#;"}           << "hang-up" << "ATDT#;"   << "NO CARRIER";
        QTest::newRow("silence")              << L{"--fault", "silent:ATDT#;"}        << opening                         << "hang-up" << "ATDT#;"   << "";
        // The CR LF around the reply is left out, and bytes that cannot be printed are shown in
        // hex between angle brackets.
        QTest::newRow("garbage")              << L{"--fault", "garbage:ATDT#;"}       << opening                         << "hang-up" << "ATDT#;"   << "<7f>~ok{<01><fe><ff>}ERR";
        // Noise is summed up by its length: 50 ms with a burst every 10 ms is 5 bursts of 1024
        // bytes.
        QTest::newRow("flood")                << L{"--fault", "flood=50:ATDT#;"}      << opening                         << "hang-up" << "ATDT#;"   << "(5120 bytes of line noise)";
        QTest::newRow("numeric reply")        << L{}                                  << opening + L{"ATV0", "ATY"}      << "hang-up" << "ATY"      << "4";
        // An info line and the result code are joined by a space, again without their CR LF.
        QTest::newRow("info line and OK")     << L{}                                  << opening + L{"ATS7=45", "ATS7?"} << "hang-up" << "ATS7?"    << "045 OK";
        QTest::newRow("quiet modem")          << L{}                                  << opening + L{"ATQ1", "AT"}       << "hang-up" << "AT"       << "";
        // The record has the line as the reader cut it: 255 characters, which is "AT" and 253 of
        // the 300 X.
        QTest::newRow("over-long line")       << L{}                                  << opening + L{"AT" + QString(300, u'X')} << "hang-up" << "AT" + QString(253, u'X') << "ERROR";
        QTest::newRow("ended by ATH")         << L{}                                  << opening + L{"ATH"}              << "ATH"     << "ATH"      << "OK";
        QTest::newRow("dial without semicolon") << L{}                                << opening + L{"ATDT99#"}          << "no carrier" << "ATDT99#" << "NO CARRIER";
        // clang-format on
    }

    void lastExchange()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, lines);
        QFETCH(QString, ended);
        QFETCH(QString, lastCommand);
        QFETCH(QString, lastReply);

        auto modem = session(arguments);
        QVERIFY(modem && echoOff(*modem));
        QByteArray input;
        for (const QString& line : lines)
            input += line.toLatin1() + '\r';
        const Heard heard = feed(*modem, input);
        std::optional<CallRecord> record;
        // A call ended by a command has its record in the answers already. All others are still
        // open and are closed here as if the port had been closed.
        if (heard.records.empty())
            record = modem->endCall(QStringLiteral("hang-up"));
        else
            record = heard.records.back();
        QVERIFY(record);
        QCOMPARE(record->ended, ended);
        QCOMPARE(record->lastCommand, lastCommand);
        QCOMPARE(record->lastReply, lastReply);
    }

    // A replaced command is not carried out: a faulted dial is not one of the call's dials.
    void faultedDialIsNotDialled()
    {
        auto modem = session({"--fault", "error:ATDT#;"});
        QVERIFY(modem && echoOff(*modem));
        QVERIFY(runLines(*modem, {"ATDT" + kCentre + u';', "ATDT" + kDestination + u';'}));
        QCOMPARE(feed(*modem, "ATDT#;\r").bytes, kError);
        const auto record = modem->endCall(QStringLiteral("hang-up"));
        QVERIFY(record);
        // Only the two dials that got through are listed, and not the ATDT#; that was answered
        // with ERROR.
        QCOMPARE(dialLines(*record),
                 (QStringList{"ATDT" + kCentre + u';', "ATDT" + kDestination + u';'}));
        QCOMPARE(record->keyed, QString());
    }

    // Rules count the lines of every connection, so @1 hits the first call only.
    void faultCountsSpanConnections()
    {
        auto modem = session({"--fault", "no-carrier@1:ATDT*"});
        QVERIFY(modem && echoOff(*modem));
        QCOMPARE(feed(*modem, "ATDT" + kCentre.toLatin1() + ";\r").bytes, kNoCarrier);
        // The only dial was replaced by the rule, so no call was ever opened.
        QVERIFY2(!modem->endCall(QStringLiteral("hang-up")), "nothing was dialled");
        modem->deviceOpened();
        // Opening the device restored the defaults, so the echo is on again and has to be switched
        // off once more.
        QVERIFY(echoOff(*modem));
        // The same line as before now gets its OK: the rule used up its one match on the first
        // connection, and the new opening did not restart the count.
        QVERIFY(runLines(*modem, {"ATDT" + kCentre + u';'}));
        const auto record = modem->endCall(QStringLiteral("hang-up"));
        QVERIFY(record);
        // Still call 1, because the faulted dial did not use up a number.
        QCOMPARE(record->call, 1);
        QCOMPARE(record->centre, kCentre);
    }

    // A new opening starts from the modem's defaults, with nothing half read.
    void deviceOpenedStartsClean()
    {
        auto modem = session({});
        QVERIFY(modem && echoOff(*modem));
        // Leaves two things behind for the opening to remove: numeric replies, and an ATY still
        // waiting for its CR.
        QCOMPARE(feed(*modem, "ATV0\rATY").bytes, QByteArray("0\r"));
        modem->deviceOpened();
        // If ATY were still pending, the leading CR would complete it and bring an ERROR. Instead
        // it is a blank line, echoed without a reply, and the AT gets its OK in words.
        QCOMPARE(feed(*modem, "\rAT\r").bytes, "\rAT\r" + kOk);
    }

    void vanish()
    {
        auto modem = session({"--vanish-after", "3"});
        QVERIFY(modem && echoOff(*modem));
        QVERIFY(runLines(*modem, {"ATDT" + kCentre + u';'}));
        // The AT behind the fatal line must not be answered any more.
        QByteArray input = "ATDT" + kDestination.toLatin1() + ";\rAT\r";
        const ModemAnswer answer = modem->take(input);
        QVERIFY(answer.vanish);
        // The answer still names the line, with its CR, although neither an echo nor a reply goes
        // out.
        QCOMPARE(answer.line, "ATDT" + kDestination.toLatin1() + ";\r");
        QVERIFY(answer.outputs.empty());
        QCOMPARE(answer.echo, QByteArray());
        // Vanishing ends the open call at once, so the record comes with this answer and no
        // endCall() is needed.
        QVERIFY(answer.record);
        QCOMPARE(answer.record->ended, QStringLiteral("vanished"));
        QCOMPARE(answer.record->result, QStringLiteral("incomplete"));
        QCOMPARE(answer.record->centre, kCentre);
        // The line that met the vanishing device is the last command, and the reply to it is
        // empty. The OK to the dial before must not be left standing there.
        QCOMPARE(answer.record->lastCommand, "ATDT" + kDestination + u';');
        QCOMPARE(answer.record->lastReply, QString());
        QVERIFY(answer.notes.contains(QStringLiteral("device vanishes")));
    }

    // --vanish-after counts the command lines since the start, across connections.
    void vanishCountsEveryConnection()
    {
        auto modem = session({"--vanish-after", "3"});
        QVERIFY(modem && echoOff(*modem));
        QCOMPARE(feed(*modem, "\r\r").bytes, QByteArray()); // blank lines do not count
        modem->deviceOpened();
        QCOMPARE(feed(*modem, "AT\r").bytes, "AT\r" + kOk);
        const Heard heard = feed(*modem, "AT\r");
        QVERIFY(heard.answers.back().vanish);
        // No number was dialled, so vanishing leaves no call to record.
        QVERIFY(!heard.answers.back().record);
    }

    // What goes to the traffic log besides the bytes.
    void notes_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QStringList>("notes");

        using L = QStringList;
        // 256 characters before the CR, just one more than the limit.
        const QByteArray tooLong = "AT" + QByteArray(254, 'X') + '\r';
        // clang-format off
        QTest::newRow("none")                << L{}                                       << QByteArray("AT\r") << L{};
        QTest::newRow("rule that fires")     << L{"--fault", "error@2:AT"}                << QByteArray("AT\r") << L{"fault error@2:AT"};
        // Both rules fire on the same line, and each gets its own note in the order they were
        // given.
        QTest::newRow("every rule that fires") << L{"--fault", "delay=1:A*", "--fault", "late-ok:AT"} << QByteArray("AT\r") << L{"fault delay=1:A*", "fault late-ok:AT"};
        QTest::newRow("over-long line")      << L{}                                       << tooLong            << L{"line longer than 255 characters"};
        // clang-format on
    }

    void notes()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, input);
        QFETCH(QStringList, notes);

        auto modem = session(arguments);
        QVERIFY(modem && echoOff(*modem));
        // The second of two equal lines, so a rule for the second match fires.
        feed(*modem, "AT\r");
        // take() removes what it has read from its argument, and input is needed whole for the
        // comparison below.
        QByteArray unread = input;
        const ModemAnswer answer = modem->take(unread);
        // The CR comes off, the rest is cut to 255 characters and the CR goes back on. AT stays as
        // it is, while the over-long line is reported in its cut form.
        QCOMPARE(answer.line, std::optional<QByteArray>(input.chopped(1).left(255) + '\r'));
        QCOMPARE(answer.notes, notes);
    }
};

QTEST_GUILESS_MAIN(TestModemSession)
#include "tst_modem_session.moc"
