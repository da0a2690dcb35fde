// SPDX-License-Identifier: GPL-3.0-or-later
// kelvaro-send's options: values are checked as strictly as the settings
// dialog checks typed ones, and contradictions are refused.

#include "cli/SendCommandLine.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace kelvaro;

namespace {

// Puts a program name in front, as in QCoreApplication::arguments(), so that the rows and calls
// below list only what a user would type after it.
QStringList withProgram(const QStringList& arguments)
{
    return QStringList{QStringLiteral("kelvaro-send")} + arguments;
}

} // namespace

// Qt Test runs each private slot as a test. Where a slot has a partner ending in _data, it runs
// once for each row added there, and QFETCH or QTEST reads the row's columns by name, so the names
// must match in both. Those row-driven tests build a new SendCommandLine per row, so no row
// depends on another.
class TestSendCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void refused_data();
    void refused();
    void values();
    void centre_data();
    void centre();
    void message_data();
    void message();
    void saveOnly();
    void modemPool();
    void mail_data();
    void mail();
    void fit_data();
    void fit();
};

// The error column holds a fragment of the expected message, not the whole of it. It names the
// option or the rule at fault, so a row does not pass merely because the line was refused for some
// other reason.
void TestSendCommandLine::refused_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");

    // clang-format off
    QTest::newRow("no --to")            << QStringList{"x"}                                  << "--to NUMBER is required";
    QTest::newRow("no message")         << QStringList{"--to", "1"}                          << "no message";
    QTest::newRow("--to twice")         << QStringList{"--to", "1", "--to", "2", "x"}        << "more than once";
    QTest::newRow("unknown option")     << QStringList{"--to", "1", "--colour", "x"}         << "colour";
    QTest::newRow("port COM9")          << QStringList{"--to", "1", "--port", "COM9", "x"}   << "--port COM9";
    QTest::newRow("port COM0")          << QStringList{"--to", "1", "--port", "COM0", "x"}   << "--port COM0";
    QTest::newRow("port number only")   << QStringList{"--to", "1", "--port", "3", "x"}      << "--port 3";
    // Catches a check that reads only the first digit after COM and would take this for port 1.
    QTest::newRow("port COM10")         << QStringList{"--to", "1", "--port", "COM10", "x"}  << "--port COM10";
    QTest::newRow("line kind 6")        << QStringList{"--to", "1", "--line-kind", "6", "x"} << "--line-kind 6";
    // As a number this would be 0, so turning the value into an integer is not enough: the
    // spelling itself has to be checked.
    QTest::newRow("line kind 00")       << QStringList{"--to", "1", "--line-kind", "00", "x"} << "--line-kind 00";
    // Five waits are needed, as in values(); a shorter list is refused rather than filled up.
    QTest::newRow("four waits")         << QStringList{"--to", "1", "--waits", "1,2,3,4", "x"} << "--waits";
    // The count is right here, so the refusal has to come from the length of the last wait.
    QTest::newRow("three-digit wait")   << QStringList{"--to", "1", "--waits", "1,2,3,4,100", "x"} << "--waits";
    // Split at the commas this still gives five fields, so counting them is not enough to refuse
    // it.
    QTest::newRow("empty wait")         << QStringList{"--to", "1", "--waits", "1,,3,4,5", "x"} << "--waits";
    // Waits are whole numbers, unlike --wait-port, which takes 1.5 in values().
    QTest::newRow("wait with a point")  << QStringList{"--to", "1", "--waits", "1,2.5,3,4,5", "x"} << "--waits";
    // The first digit is the full-width U+FF11. QChar::isDigit() says yes to it, so the check has
    // to ask for ASCII digits.
    QTest::newRow("full-width wait")    << QStringList{"--to", "1", "--waits", "１,2,3,4,5", "x"} << "--waits";
    // One past the last place: centre_data() takes 0 to 8.
    QTest::newRow("centre 9")           << QStringList{"--to", "1", "--centre", "9", "x"}    << "--centre 9";
    QTest::newRow("unknown centre")     << QStringList{"--to", "1", "--centre", "030-99-161", "x"} << "--centre";
    QTest::newRow("empty device")       << QStringList{"--to", "1", "--device", "", "x"}     << "--device";
    // A carriage return ends a modem command line, and ATZ is a modem reset; a path holding them
    // is refused before anything uses it.
    QTest::newRow("device with CR")     << QStringList{"--to", "1", "--device", "/dev/x\rATZ", "x"} << "--device";
    // The value starts with a dash, yet the error has to name --wait-port.
    QTest::newRow("negative port wait") << QStringList{"--to", "1", "--wait-port", "-1", "x"} << "--wait-port";
    QTest::newRow("port wait in words") << QStringList{"--to", "1", "--wait-port", "ten", "x"} << "--wait-port";
    // "-" already names standard input as the source of the message, so a word beside it would be
    // a second message.
    QTest::newRow("- and words")        << QStringList{"--to", "1", "-", "x"}                << "standard input";
    QTest::newRow("save and dry run")   << QStringList{"--save", "--dry-run", "--port", "COM2"} << "--save";
    QTest::newRow("save nothing")       << QStringList{"--save"}                             << "no setting";
    // With a message, --save is also a request to send, so a destination is needed; saveOnly()
    // shows the same option passing with neither.
    QTest::newRow("save, message, no --to") << QStringList{"--save", "--port", "COM2", "x"}  << "--to";
    // The mail on standard input is the message, so words contradict --mail even without a "-".
    QTest::newRow("mail and words")     << QStringList{"--mail", "--to", "1", "x"}           << "standard input";
    QTest::newRow("mail, - and words")  << QStringList{"--mail", "--to", "1", "-", "x"}      << "standard input";
    QTest::newRow("mail without --to")  << QStringList{"--mail"}                             << "--to NUMBER is required";
    QTest::newRow("sender, no --mail")  << QStringList{"--to", "1", "--sender", "a@b", "x"}  << "go with --mail";
    QTest::newRow("allow, no --mail")   << QStringList{"--to", "1", "--allow", "/f", "x"}    << "go with --mail";
    QTest::newRow("queue id when saving") << QStringList{"--save", "--port", "COM2", "--queue-id", "Q"} << "go with --mail";
    // After "--" the text "--mail" is a plain word, so the mail mode is off and --sender has
    // nothing to go with.
    QTest::newRow("mail after --")      << QStringList{"--to", "1", "--sender", "a", "--", "--mail"} << "go with --mail";
    // The repeat is not next to the first one: a device has to be compared with all those before
    // it, not just with its neighbour.
    QTest::newRow("device twice")       << QStringList{"--to", "1", "--device", "/dev/null", "--device", "/dev/zero", "--device", "/dev/null", "x"} << "--device /dev/null: the same device as /dev/null";
    QTest::newRow("device twice, spelt otherwise") << QStringList{"--to", "1", "--device", "/dev/null", "--device", "/dev//null", "x"} << "the same device as /dev/null";
    // Nothing exists at this path to look up, so the two must be found equal from their spelling,
    // with the trailing slash disregarded.
    QTest::newRow("missing device twice") << QStringList{"--to", "1", "--device", "/dev/kelvaro-none", "--device", "/dev/kelvaro-none/", "x"} << "the same device";
    QTest::newRow("a file for a device") << QStringList{"--to", "1", "--device", "/etc/passwd", "x"} << "--device /etc/passwd: not a character device";
    // The first device is good, so this fails if only the first one is checked.
    QTest::newRow("a folder for a device") << QStringList{"--to", "1", "--device", "/dev/null", "--device", "/dev", "x"} << "--device /dev: not a character device";
    // Joined with commas, these two names would read back as three: /dev/a, b and /dev/c.
    QTest::newRow("comma in a stored list") << QStringList{"--save", "--device", "/dev/a,b", "--device", "/dev/c"} << "may not hold \",\"";
    QTest::newRow("rest in words")      << QStringList{"--to", "1", "--rest", "ten", "x"}    << "--rest ten";
    QTest::newRow("negative rest")      << QStringList{"--to", "1", "--rest", "-1", "x"}     << "--rest";
    QTest::newRow("rest twice")         << QStringList{"--to", "1", "--rest", "1", "--rest", "2", "x"} << "more than once";
    QTest::newRow("status with --to")   << QStringList{"--status", "--to", "1", "x"}         << "--status takes only --device and --port";
    QTest::newRow("check with words")   << QStringList{"--check", "x"}                       << "--check takes only";
    QTest::newRow("check with --json")  << QStringList{"--check", "--json"}                  << "--check takes only";
    QTest::newRow("status and check")   << QStringList{"--status", "--check"}                << "give one of them";
    QTest::newRow("fit and exact")      << QStringList{"--to", "1", "--exact", "--fit", "x"} << "--fit changes the text, --exact takes it as given";
    // Without --fit this line is valid, as fit_data() shows: --exact overrides the mail mode's
    // default, but not a --fit that was typed.
    QTest::newRow("mail, fit and exact") << QStringList{"--mail", "--to", "1", "--fit", "--exact"} << "--fit changes the text, --exact takes it as given";
    QTest::newRow("fit and no-fit")     << QStringList{"--to", "1", "--fit", "--no-fit", "x"} << "--fit and --no-fit";
    // clang-format on
}

// Checks the result first, then looks for the fragment in the message; on a mismatch the whole
// message is printed.
void TestSendCommandLine::refused()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    SendCommandLine line;
    QCOMPARE(line.parse(withProgram(arguments)), SendCommandLine::Parsed::Error);
    QVERIFY2(line.error().contains(error), qPrintable(line.error()));
}

// Gives many options in one call, to show that they do not disturb each other. The value_or()
// fallbacks differ from the expected values, so an option left unset fails the comparison instead
// of reading an empty optional.
void TestSendCommandLine::values()
{
    SendCommandLine line;
    QCOMPARE(
        line.parse(withProgram(
            {"--to",         "0312345678", "--port",  "com3",         "--device",    "/dev/ttyUSB0",
             "--line-kind",  "5",          "--waits", "20,10,06,5,0", "--wait-port", "1.5",
             "--no-history", "-q",         "--json",  "-n",           "--exact",     "--log",
             "/tmp/x.log",   "Ai",         "1"})),
        SendCommandLine::Parsed::Run);
    const SendOptions& o = line.options();
    QCOMPARE(o.destination.value_or(QString()), QStringLiteral("0312345678"));
    // The port name was typed in lower case: "com3" still gives 3.
    QCOMPARE(o.port.value_or(0), 3);
    QCOMPARE(o.devices, QStringList{QStringLiteral("/dev/ttyUSB0")});
    QCOMPARE(o.lineKind.value_or(-1), 5);
    // Has to come before the next check: QVERIFY leaves the test when it fails, so an empty
    // optional is not dereferenced.
    QVERIFY(o.waits);
    // The waits stay text as typed: "06" keeps its zero and does not become "6".
    QCOMPARE(QStringList(o.waits->begin(), o.waits->end()),
             (QStringList{"20", "10", "06", "5", "0"}));
    // --wait-port is in seconds and may have a fraction: 1.5 gives 1500 ms.
    QCOMPARE(o.portWait, std::chrono::milliseconds(1500));
    QVERIFY(o.noHistory && o.quiet && o.json && o.dryRun && o.exact && !o.save);
    QCOMPARE(o.logPath.value_or(QString()), QStringLiteral("/tmp/x.log"));
    QCOMPARE(o.messageWords, (QStringList{"Ai", "1"}));
    QVERIFY(!o.messageFromStdin);
    // An option not given stays empty. It must not turn into 0, which is a valid centre place.
    QVERIFY(!o.centre);
}

// A centre may be given by its place, 0 to 8, or by its number, with or without dashes; either way
// the result is the place.
void TestSendCommandLine::centre_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<int>("index");

    // clang-format off
    QTest::newRow("first place")     << "0"          << 0;
    QTest::newRow("last place")      << "8"          << 8;
    QTest::newRow("number")          << "030-73-161" << 6;
    QTest::newRow("without dashes")  << "03079161"   << 7;
    // 161 is not read as a place out of range: it is itself a centre's number and gives place 8.
    QTest::newRow("mobile phones")   << "161"        << 8;
    // clang-format on
}

void TestSendCommandLine::centre()
{
    QFETCH(QString, given);
    QFETCH(int, index);
    SendCommandLine line;
    QCOMPARE(line.parse(withProgram({"--to", "1", "--centre", given, "x"})),
             SendCommandLine::Parsed::Run);
    // The fallback is -1 because 0 is a real place and would hide a missing value in the first
    // row.
    QCOMPARE(line.options().centre.value_or(-1), index);
}

void TestSendCommandLine::message_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<bool>("fromStdin");

    // clang-format off
    QTest::newRow("words")              << QStringList{"--to", "1", "Ai", "1"}     << QStringList{"Ai", "1"} << false;
    QTest::newRow("standard input")     << QStringList{"--to", "1", "-"}           << QStringList{}          << true;
    // "--" ends the options, so "-5" is taken as a message word and not as an unknown option.
    QTest::newRow("after --")           << QStringList{"--to", "1", "--", "-5"}    << QStringList{"-5"}      << false;
    // An empty argument still counts as a message: the list holds one empty word, whereas a list
    // with no words is refused as "no message".
    QTest::newRow("an empty word")      << QStringList{"--to", "1", ""}            << QStringList{""}        << false;
    // clang-format on
}

void TestSendCommandLine::message()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, words);
    QFETCH(bool, fromStdin);
    SendCommandLine line;
    QCOMPARE(line.parse(withProgram(arguments)), SendCommandLine::Parsed::Run);
    QCOMPARE(line.options().messageWords, words);
    QCOMPARE(line.options().messageFromStdin, fromStdin);
}

// Storing settings needs neither --to nor a message, and sends() is then false although parse()
// returns Run.
void TestSendCommandLine::saveOnly()
{
    SendCommandLine line;
    QCOMPARE(line.parse(withProgram({"--save", "--centre", "2", "--line-kind", "3"})),
             SendCommandLine::Parsed::Run);
    QVERIFY(line.options().save);
    QVERIFY(!line.options().sends());
    QCOMPARE(line.options().lineKind.value_or(-1), 3);
}

void TestSendCommandLine::modemPool()
{
    // The devices in the order given; one not there yet is taken (it may
    // be plugged in by the call), and a link to one given is the same one.
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("modem"));
    // Checked because without the link the path would just be a missing device, which is also
    // accepted, and the first parse below would pass without testing a link.
    QVERIFY(QFile::link(QStringLiteral("/dev/zero"), link));
    // This one object is parsed several times, so every parse() has to start from fresh options.
    SendCommandLine line;
    QCOMPARE(line.parse(withProgram({"--to", "1", "--device", "/dev/null", "--device", link,
                                     "--device", "/dev/kelvaro-none", "--rest", "0.5", "x"})),
             SendCommandLine::Parsed::Run);
    // The link stays in the list as it was typed; it is followed only for the comparison.
    QCOMPARE(line.options().devices, (QStringList{"/dev/null", link, "/dev/kelvaro-none"}));
    // --rest is in minutes, where --wait-port is in seconds: 0.5 gives 30000 ms.
    QCOMPARE(line.options().rest, std::chrono::milliseconds(30000));
    // The same link was accepted above beside /dev/null; beside its own target it is a duplicate.
    QCOMPARE(line.parse(withProgram({"--to", "1", "--device", "/dev/zero", "--device", link, "x"})),
             SendCommandLine::Parsed::Error);
    QVERIFY2(line.error().contains(QStringLiteral("the same device as /dev/zero")),
             qPrintable(line.error()));

    // --status and --check look at the same devices.
    QCOMPARE(line.parse(withProgram({"--status", "--port", "COM2", "--device", "/dev/null"})),
             SendCommandLine::Parsed::Run);
    QCOMPARE(line.options().deviceReport, SendOptions::DeviceReport::Status);
    QCOMPARE(line.options().port.value_or(0), 2);
    QCOMPARE(line.parse(withProgram({"--check"})), SendCommandLine::Parsed::Run);
    QCOMPARE(line.options().deviceReport, SendOptions::DeviceReport::Check);
    // The /dev/null of the parse before must be gone.
    QVERIFY(line.options().devices.isEmpty());
}

void TestSendCommandLine::mail_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("queueId");
    QTest::addColumn<QString>("allow"); // "-": not given

    // In the mail mode the message is the mail on standard input, with or
    // without a "-" to say so.
    // clang-format off
    QTest::newRow("the mail alone")   << QStringList{"--mail", "--to", "1"}                                 << ""    << ""   << "-";
    QTest::newRow("with -")           << QStringList{"--mail", "--to", "1", "-"}                            << ""    << ""   << "-";
    QTest::newRow("all its options")  << QStringList{"--to", "1", "--mail", "--sender", "a@b", "--queue-id", "Q1", "--allow", "/etc/senders"} << "a@b" << "Q1" << "/etc/senders";
    // An empty sender is a valid value, as bounce mails carry one, unlike an empty --device, which
    // is refused. The result is the same as with no --sender.
    QTest::newRow("the null sender")  << QStringList{"--mail", "--sender", "", "--to", "1"}                 << ""    << ""   << "-";
    // clang-format on
}

// QTEST compares a value with the row's column of that name, so only the arguments have to be
// fetched. An allow list not given is turned into "-" to match the rows.
void TestSendCommandLine::mail()
{
    QFETCH(QStringList, arguments);
    SendCommandLine line;
    QCOMPARE(line.parse(withProgram(arguments)), SendCommandLine::Parsed::Run);
    const SendOptions& o = line.options();
    QVERIFY(o.mail.on);
    QVERIFY(o.messageFromStdin);
    QVERIFY(o.messageWords.isEmpty());
    QTEST(o.mail.sender, "sender");
    QTEST(o.mail.queueId, "queueId");
    QTEST(o.mail.allowList.value_or(QStringLiteral("-")), "allow");
}

void TestSendCommandLine::fit_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("fit");

    // A mail is fitted unless told not to; a script's words only when asked.
    // clang-format off
    QTest::newRow("words")               << QStringList{"--to", "1", "x"}                  << false;
    QTest::newRow("words, --fit")        << QStringList{"--to", "1", "--fit", "x"}         << true;
    QTest::newRow("words, --no-fit")     << QStringList{"--to", "1", "--no-fit", "x"}      << false;
    // Outside the mail mode, standard input follows the rule for words: the fitting here comes
    // from --fit.
    QTest::newRow("standard input, --fit") << QStringList{"--to", "1", "--fit", "-"}       << true;
    QTest::newRow("mail")                << QStringList{"--mail", "--to", "1"}             << true;
    QTest::newRow("mail, --no-fit")      << QStringList{"--mail", "--no-fit", "--to", "1"} << false;
    // --exact switches off the default fitting without an error, since no --fit was typed to
    // contradict it.
    QTest::newRow("mail, --exact")       << QStringList{"--mail", "--exact", "--to", "1"}  << false;
    // clang-format on
}

void TestSendCommandLine::fit()
{
    QFETCH(QStringList, arguments);
    SendCommandLine line;
    QCOMPARE(line.parse(withProgram(arguments)), SendCommandLine::Parsed::Run);
    QTEST(line.options().fit, "fit");
}

// Makes a main() with a QCoreApplication, so no display is needed. The .moc include below it is
// required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestSendCommandLine)
#include "tst_send_command_line.moc"
