// SPDX-License-Identifier: GPL-3.0-or-later
// The modem's command mode, line by line, with no port: what each command
// line asks for, how the dial commands read, and how replies are framed.
#include "modemsim/HayesInterpreter.h"

#include <QTest>

using namespace kelvaro::modemsim;
using Reply = CommandOutcome::Reply;

Q_DECLARE_METATYPE(Reply)

namespace {

// Brings a fresh modem into the state these lines leave behind. The outcomes are thrown away, so a
// line that is refused on purpose, such as ATS7=256, can be part of the preparation.
HayesInterpreter after(const QStringList& lines)
{
    HayesInterpreter modem;
    for (const QString& line : lines)
        modem.interpret(line);
    return modem;
}

} // namespace

class TestHayesInterpreter : public QObject
{
    Q_OBJECT

private slots:
    // The columns are the lines sent beforehand, the line under test, and what it must ask for.
    // echoAfter is read from the modem itself and shows whether the settings changed.
    void commands_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("line");
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QStringList>("info");
        QTest::addColumn<bool>("hangUp");
        QTest::addColumn<bool>("reset");
        QTest::addColumn<bool>("echoAfter");

        const QStringList none;
        // Starts a row with the echo off. As the default is on, a true echoAfter then proves that
        // the line switched it back.
        const QStringList off{"ATE0"};
        // clang-format off
        QTest::newRow("AT")                       << none << "AT"            << Reply::Ok        << none                        << false << false << true;
        QTest::newRow("lower case")               << none << "at"            << Reply::Ok        << none                        << false << false << true;
        QTest::newRow("mixed case")               << none << "aT"            << Reply::Ok        << none                        << false << false << true;
        QTest::newRow("echo off")                 << none << "ATE0"          << Reply::Ok        << none                        << false << false << false;
        // A missing number counts as 0, so ATE switches the echo off just as ATE0 does.
        QTest::newRow("E alone is E0")            << none << "ATE"           << Reply::Ok        << none                        << false << false << false;
        QTest::newRow("echo back on")             << off  << "ATE1"          << Reply::Ok        << none                        << false << false << true;
        // The space between commands is skipped. Of all these settings only E0 can be seen in the
        // checks; for the others the row shows that they are accepted together.
        QTest::newRow("several in one line")      << none << "ATE0 X3M1L2S0=0&C1&D2Q0V1" << Reply::Ok << none               << false << false << false;
        // A line takes effect as a whole or not at all. E0 is valid by itself, but the unknown Y
        // refuses the line and the echo stays on.
        QTest::newRow("refused line changes nothing") << none << "ATE0Y"     << Reply::Error     << none                        << false << false << true;
        // ATZ has both flags set, so the caller ends a call, and it restores the defaults: the
        // echo comes back although it was off before.
        QTest::newRow("ATZ resets and hangs up")  << off  << "ATZ"           << Reply::Ok        << none                        << true  << true  << true;
        QTest::newRow("Z after other commands")   << none << "ATE0Z"         << Reply::Ok        << none                        << true  << true  << true;
        // AT&F also brings the echo back, but sets neither hangUp nor reset, so a call would go
        // on.
        QTest::newRow("AT&F resets, stays on")    << off  << "AT&F"          << Reply::Ok        << none                        << false << false << true;
        // The echo was off before and stays off: hanging up does not touch the settings.
        QTest::newRow("ATH hangs up")             << off  << "ATH"           << Reply::Ok        << none                        << true  << false << false;
        QTest::newRow("ATH0 hangs up")            << none << "ATH0"          << Reply::Ok        << none                        << true  << false << true;
        // Only H and H0 hang up. H1 is accepted without asking the caller for anything.
        QTest::newRow("ATH1 goes off hook")       << none << "ATH1"          << Reply::Ok        << none                        << false << false << true;
        QTest::newRow("ATO: no carrier to go back to") << none << "ATO"      << Reply::NoCarrier << none                        << false << false << true;
        QTest::newRow("ATX4")                     << none << "ATX4"          << Reply::Ok        << none                        << false << false << true;
        QTest::newRow("ATM0")                     << none << "ATM0"          << Reply::Ok        << none                        << false << false << true;
        QTest::newRow("ATL2")                     << none << "ATL2"          << Reply::Ok        << none                        << false << false << true;
        QTest::newRow("ATS7=60")                  << none << "ATS7=60"       << Reply::Ok        << none                        << false << false << true;
        // Registers start at 0 and are printed with three digits, padded with zeros.
        QTest::newRow("register never set")       << none << "ATS7?"         << Reply::Ok        << QStringList{"000"}          << false << false << true;
        QTest::newRow("register read back")       << QStringList{"ATS7=45"} << "ATS7?" << Reply::Ok << QStringList{"045"}       << false << false << true;
        // The refused 256 must leave the 45 from the line before in place, neither cut to a byte
        // nor cleared.
        QTest::newRow("refused write keeps the register") << QStringList{"ATS7=45", "ATS7=256"} << "ATS7?" << Reply::Ok << QStringList{"045"} << false << false << true;
        QTest::newRow("ATZ clears the registers") << QStringList{"ATS7=45", "ATZ"} << "ATS7?" << Reply::Ok << QStringList{"000"} << false << false << true;
        // Every read in a line adds an info line of its own, in the order of the commands: S0
        // gives the 2 just written, S1 was never set.
        QTest::newRow("two registers read")       << QStringList{"ATS0=2"} << "ATS0?S1?" << Reply::Ok << QStringList{"002", "000"} << false << false << true;
        QTest::newRow("ATI")                      << none << "ATI"           << Reply::Ok        << QStringList{"KELVARO MODEMSIM"} << false << false << true;
        QTest::newRow("ATI3")                     << none << "ATI3"          << Reply::Ok        << QStringList{"0"}            << false << false << true;
        QTest::newRow("unknown command")          << none << "ATY"           << Reply::Error     << none                        << false << false << true;
        QTest::newRow("not a command")            << none << "HELLO"         << Reply::Error     << none                        << false << false << true;
        QTest::newRow("A alone")                  << none << "A"             << Reply::Error     << none                        << false << false << true;
        // Here an empty line is an error. The session answers nothing to a blank line, so that
        // case has to be sorted out before a line gets this far.
        QTest::newRow("empty line")               << none << ""              << Reply::Error     << none                        << false << false << true;
        // The length 3 keeps the NUL in the string. Without it the row would test a plain AT and
        // get OK.
        QTest::newRow("NUL in the line")          << none << QString::fromLatin1("AT\0", 3) << Reply::Error << none             << false << false << true;
        QTest::newRow("byte above ASCII")         << none << QString::fromLatin1("AT\xe9") << Reply::Error << none              << false << false << true;
        QTest::newRow("echo value out of range")  << none << "ATE2"          << Reply::Error     << none                        << false << false << true;
        QTest::newRow("hang-up value out of range") << none << "ATH2"        << Reply::Error     << none                        << false << false << true;
        QTest::newRow("ATX5")                     << none << "ATX5"          << Reply::Error     << none                        << false << false << true;
        QTest::newRow("ATM4")                     << none << "ATM4"          << Reply::Error     << none                        << false << false << true;
        QTest::newRow("ATI10")                    << none << "ATI10"         << Reply::Error     << none                        << false << false << true;
        QTest::newRow("register without value")   << none << "ATS7"          << Reply::Error     << none                        << false << false << true;
        QTest::newRow("register without number")  << none << "ATS=1"         << Reply::Error     << none                        << false << false << true;
        // Register numbers and register values both stop at 255, which this row and the next check
        // one by one.
        QTest::newRow("register 256")             << none << "ATS256=1"      << Reply::Error     << none                        << false << false << true;
        QTest::newRow("register value 256")       << none << "ATS7=256"      << Reply::Error     << none                        << false << false << true;
        QTest::newRow("register value missing")   << none << "ATS7="         << Reply::Error     << none                        << false << false << true;
        QTest::newRow("& alone")                  << none << "AT&"           << Reply::Error     << none                        << false << false << true;
        QTest::newRow("& before a digit")         << none << "AT&1"          << Reply::Error     << none                        << false << false << true;
        // The read alone would give "000". Since Y refuses the line, no info line may go out ahead
        // of the ERROR.
        QTest::newRow("a refused line's info is dropped") << none << "ATS7?Y" << Reply::Error    << none                        << false << false << true;
        // clang-format on
    }

    void commands()
    {
        QFETCH(QStringList, before);
        QFETCH(QString, line);
        QFETCH(Reply, reply);
        QFETCH(QStringList, info);
        QFETCH(bool, hangUp);
        QFETCH(bool, reset);
        QFETCH(bool, echoAfter);

        // Not const: interpreting a line may change settings and registers, and the last check
        // looks at the same modem again.
        HayesInterpreter modem = after(before);
        const CommandOutcome outcome = modem.interpret(line);
        QCOMPARE(outcome.reply, reply);
        QCOMPARE(outcome.infoLines, info);
        QCOMPARE(outcome.hangUp, hangUp);
        QCOMPARE(outcome.reset, reset);
        // Holds for every row of this table. Lines that dial have a table of their own.
        QCOMPARE(outcome.dial.has_value(), false);
        QCOMPARE(modem.echo(), echoAfter);
    }

    // The dial commands share one reading: the modifier, the number, the
    // closing ";" that keeps the modem in command mode, and the dial time.
    void dials_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("command"); // "" = refused
        QTest::addColumn<QString>("number");
        QTest::addColumn<bool>("staysInCommandMode");
        QTest::addColumn<int>("dialCharacters");
        QTest::addColumn<Reply>("reply");

        // clang-format off
        QTest::newRow("tone")                     << "ATDT030-77-161;"   << "ATDT"    << "030-77-161"  << true  << 8 << Reply::Ok;
        QTest::newRow("pulse")                    << "ATDP030;"          << "ATDP"    << "030"         << true  << 3 << Reply::Ok;
        // The comma and the # take dial time like digits: 0 , 0 3 0 # makes 6.
        QTest::newRow("voice")                    << "ATDV0,030#;"       << "ATDV"    << "0,030#"      << true  << 6 << Reply::Ok;
        QTest::newRow("no modifier")              << "ATD99#;"           << "ATD"     << "99#"         << true  << 3 << Reply::Ok;
        // For the digital card the command includes the equals sign, so the number starts right
        // after it, as it does after ATDT.
        QTest::newRow("digital card")             << "AT#STX=99#;"       << "AT#STX=" << "99#"         << true  << 3 << Reply::Ok;
        // The command is reported in capitals whatever was typed, while the dial's line keeps its
        // spelling; dials() compares it with the input.
        QTest::newRow("lower-case tone")          << "atdt123;"          << "ATDT"    << "123"         << true  << 3 << Reply::Ok;
        QTest::newRow("lower-case digital card")  << "at#stx=1;"         << "AT#STX=" << "1"           << true  << 1 << Reply::Ok;
        // A dial may follow other commands. Its command is still "ATDT", although the text ATDT
        // does not occur in the line.
        QTest::newRow("commands before the dial") << "ATE0DT1;"          << "ATDT"    << "1"           << true  << 1 << Reply::Ok;
        // Brackets, space, hyphen and W stay in the number but take no time. What counts is 0 3 1
        // 2 3 4, so 6.
        QTest::newRow("separators cost no time")  << "ATDT(03) 12-3W4;"  << "ATDT"    << "(03) 12-3W4" << true  << 6 << Reply::Ok;
        // Star, hash, comma and the letters A to D count as well: * 3 1 # , A B c d makes 9. The
        // letters keep their case.
        QTest::newRow("star, hash, A to D, comma") << "ATD*31#,ABcd;"    << "ATD"     << "*31#,ABcd"   << true  << 9 << Reply::Ok;
        // Both ! and @ are accepted in a number without costing dial time, so only the 1 counts.
        QTest::newRow("flash and quiet answer")   << "ATDT!@1;"          << "ATDT"    << "!@1"         << true  << 1 << Reply::Ok;
        QTest::newRow("empty number")             << "ATDT;"             << "ATDT"    << ""            << true  << 0 << Reply::Ok;
        QTest::newRow("empty digital-card number") << "AT#STX=;"         << "AT#STX=" << ""            << true  << 0 << Reply::Ok;
        // Without the semicolon the modem leaves command mode to connect, and with no one to
        // connect to it answers NO CARRIER. The dial is still reported, with its number and
        // length.
        QTest::newRow("tone without semicolon")   << "ATDT123"           << "ATDT"    << "123"         << false << 3 << Reply::NoCarrier;
        QTest::newRow("card without semicolon")   << "AT#STX=123"        << "AT#STX=" << "123"         << false << 3 << Reply::NoCarrier;
        QTest::newRow("D alone")                  << "ATD"               << "ATD"     << ""            << false << 0 << Reply::NoCarrier;
        // An empty command column stands for a refused line: dials() then expects no dial at all
        // and a length of 0.
        QTest::newRow("letter in the number")     << "ATDTX1;"           << ""        << ""            << false << 0 << Reply::Error;
        QTest::newRow("letter in a card's number") << "AT#STX=X1;"       << ""        << ""            << false << 0 << Reply::Error;
        // One modifier at most. After ATDT the P belongs to the number, where it is not allowed.
        QTest::newRow("two modifiers")            << "ATDTP1;"           << ""        << ""            << false << 0 << Reply::Error;
        // The semicolon has to be the last character. What follows it is neither dialled nor run
        // as another command.
        QTest::newRow("semicolon inside")         << "ATDT1;2"           << ""        << ""            << false << 0 << Reply::Error;
        QTest::newRow("two semicolons")           << "ATDT1;;"           << ""        << ""            << false << 0 << Reply::Error;
        QTest::newRow("semicolon inside a card's number") << "AT#STX=1;ATZ;" << ""    << ""            << false << 0 << Reply::Error;
        QTest::newRow("STX without =")            << "AT#STX99#;"        << ""        << ""            << false << 0 << Reply::Error;
        QTest::newRow("unknown # command")        << "AT#ABC=1;"         << ""        << ""            << false << 0 << Reply::Error;
        QTest::newRow("# alone")                  << "AT#"               << ""        << ""            << false << 0 << Reply::Error;
        // E9 is out of range, and since a line counts as a whole the valid dial behind it must not
        // happen either.
        QTest::newRow("refused command before the dial") << "ATE9DT1;"  << ""        << ""            << false << 0 << Reply::Error;
        // clang-format on
    }

    void dials()
    {
        QFETCH(QString, line);
        QFETCH(QString, command);
        QFETCH(QString, number);
        QFETCH(bool, staysInCommandMode);
        QFETCH(int, dialCharacters);
        QFETCH(Reply, reply);

        HayesInterpreter modem;
        const CommandOutcome outcome = modem.interpret(line);
        QCOMPARE(outcome.reply, reply);
        // Ties the outcome to the table: there is a dial exactly when the row names a command.
        QCOMPARE(outcome.dial.has_value(), !command.isEmpty());
        QCOMPARE(outcome.dialCharacters, dialCharacters);
        // Not even a dial that ends in NO CARRIER sets hangUp, so a caller that ends calls has to
        // look at staysInCommandMode or the reply as well.
        QCOMPARE(outcome.hangUp, false);
        // Rows for refused lines end here, as there is no dial to dereference.
        if (!outcome.dial)
            return;
        QCOMPARE(outcome.dial->line, line);
        QCOMPARE(outcome.dial->command, command);
        QCOMPARE(outcome.dial->number, number);
        QCOMPARE(outcome.dial->staysInCommandMode, staysInCommandMode);
    }

    void framing_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QByteArray>("framed");

        // The three states that decide the framing: words by default, digits after ATV0, and no
        // replies after ATQ1.
        const QStringList none;
        const QStringList numeric{"ATV0"};
        const QStringList quiet{"ATQ1"};
        // clang-format off
        QTest::newRow("OK")                  << none    << Reply::Ok        << QByteArray("\r\nOK\r\n");
        QTest::newRow("ERROR")               << none    << Reply::Error     << QByteArray("\r\nERROR\r\n");
        QTest::newRow("NO CARRIER")          << none    << Reply::NoCarrier << QByteArray("\r\nNO CARRIER\r\n");
        // Reply::None gives no bytes, not an empty reply between CR LF pairs.
        QTest::newRow("no reply")            << none    << Reply::None      << QByteArray();
        // A numeric reply is the digit and one CR, with no CR LF in front and no LF behind.
        QTest::newRow("numeric OK")          << numeric << Reply::Ok        << QByteArray("0\r");
        QTest::newRow("numeric NO CARRIER")  << numeric << Reply::NoCarrier << QByteArray("3\r");
        QTest::newRow("numeric ERROR")       << numeric << Reply::Error     << QByteArray("4\r");
        QTest::newRow("quiet OK")            << quiet   << Reply::Ok        << QByteArray();
        // Quiet mode holds back errors too, so a caller cannot tell a refused line from an
        // accepted one.
        QTest::newRow("quiet ERROR")         << quiet   << Reply::Error     << QByteArray();
        QTest::newRow("verbose again")       << QStringList{"ATV0", "ATV1"} << Reply::Ok << QByteArray("\r\nOK\r\n");
        // The modem is both numeric and quiet before ATZ. Either setting left over would change
        // these bytes, so the one row checks both.
        QTest::newRow("ATZ makes it verbose") << QStringList{"ATV0Q1", "ATZ"} << Reply::Ok << QByteArray("\r\nOK\r\n");
        // clang-format on
    }

    void framing()
    {
        QFETCH(QStringList, before);
        QFETCH(Reply, reply);
        QFETCH(QByteArray, framed);

        // Each row builds its own modem, so no setting is carried from one row to the next.
        QCOMPARE(after(before).frame(reply), framed);
    }

    void infoFraming()
    {
        // Info lines get the same CR LF on both sides as a result code in words. The result code
        // follows as a separate frame.
        QCOMPARE(HayesInterpreter().frameInfo(QStringLiteral("045")), QByteArray("\r\n045\r\n"));
    }

    void resetBringsBackTheDefaults()
    {
        // Moves everything away from its default: echo off, numeric, quiet, and a register set.
        // The three checks after reset() cover all four.
        HayesInterpreter modem = after({"ATE0V0Q1", "ATS7=45"});
        modem.reset();
        QVERIFY(modem.echo());
        // This one comparison needs two settings back: with V0 left the frame would be "0\r", with
        // Q1 left it would be empty.
        QCOMPARE(modem.frame(Reply::Ok), QByteArray("\r\nOK\r\n"));
        // Has to come last, because it sends a command and so depends on the modem being usable
        // straight after reset().
        QCOMPARE(modem.interpret(QStringLiteral("ATS7?")).infoLines, QStringList{"000"});
    }
};

QTEST_GUILESS_MAIN(TestHayesInterpreter)
#include "tst_hayes_interpreter.moc"
