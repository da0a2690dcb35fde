// SPDX-License-Identifier: GPL-3.0-or-later
// The send request's refusal of texts that would reach the modem as
// commands of their own: a destination number as typed or pasted, and the
// outside-line number and additional commands as stored (a hand edit); the
// stricter number rule of a script; what a refusal leaves in the shared
// state.

#include "call/CallSettings.h"
#include "call/SendRequest.h"
#include "message/MessageEncoder.h"
#include "settings/SettingsStore.h"
#include "state/SharedState.h"
#include "support/RecordingBoxes.h"

#include <QTemporaryDir>
#include <QTest>

using namespace kelvaro;
using Refusal = SendRequest::Refusal;

// The data tables below hold these enums in typed columns, which Qt keeps as QVariants, so each
// type has to be declared to the meta-type system. The macro specialises a Qt template and
// therefore stands at global scope, with the full names, ahead of the first addColumn or QFETCH
// that uses them.
Q_DECLARE_METATYPE(kelvaro::SendRequest::Refusal)
Q_DECLARE_METATYPE(kelvaro::SendRequest::DestinationRule)

namespace {

// These texts are compared whole with what the boxes recorded, so a change of wording in the
// request, even of the full-width stop at the end, has to be made here too.
const QString kBadDestination =
    QStringLiteral("送信先電話番号に使用できない文字が含まれています．");
const QString kBadOutside = QStringLiteral("外線発信番号に使用できない文字が含まれています．");
const QString kBadCommand = QStringLiteral("追加ATコマンドに使用できない文字が含まれています．");

// The snapshot of a store that passes every check, with "Section/Key=value"
// changes on top.
CallSettings storedSettings(const QStringList& changes)
{
    // One "Section/Key=value" entry for each setting that the rows need valid. The outside-line
    // number and both additional commands are present but empty, and rows without changes are
    // accepted, so empty is a valid value for all three.
    const QStringList usable = {"PortNumber/Value=1", "DialKind/Value=0",  "OutSideNumber/String=",
                                "AddATCommand/AT0=",  "AddATCommand/AT1=", "WaitTime/Value1=15",
                                "WaitTime/Value2=5",  "WaitTime/Value3=4", "WaitTime/Value4=3",
                                "WaitTime/Value5=3"};
    // The directory is deleted when the function returns. The snapshot is returned by value and
    // has to carry what it read, because neither the store nor its file exists by the time a
    // request uses it.
    QTemporaryDir dir;
    SettingsStore store(dir.filePath(QStringLiteral("Pirouna.conf")));
    // The changes come after the usable values, so a row's entry for the same key is written last
    // and wins: "WaitTime/Value2=" replaces the 5 with an empty string.
    for (const QString& change : usable + changes) {
        // Only the first slash and the first equals sign split the entry, so a value may contain
        // both. "AddATCommand/AT0=S0=0" gives the section AddATCommand, the key AT0 and the value
        // S0=0. For "OutSideNumber/String=0", slash is 13 and eq is 20, so the key is the 6
        // characters from index 14.
        const qsizetype slash = change.indexOf(u'/');
        const qsizetype eq = change.indexOf(u'=');
        store.WriteSetting(change.left(slash), change.mid(slash + 1, eq - slash - 1),
                           change.mid(eq + 1));
    }
    return readCallSettings(store);
}

// Builds a request whose centre is valid, so that a refusal comes from the number, the message or
// a stored setting. The destination rule keeps its default here; a test that needs another rule or
// centre changes the returned input before it runs the request.
SendRequest::Input hokkaido(const QString& destination, const QString& message)
{
    SendRequest::Input input;
    input.centreIndex = 0;
    input.centreEntry = QStringLiteral("北海道(030-77-161)");
    input.destinationNumber = destination;
    input.messageText = message;
    return input;
}

// The codes a message is keyed as, end marker included.
QStringList codesOf(const MessageResults& results)
{
    QStringList codes;
    // Index 0 is left out and the first empty entry ends the list, so codes left behind an empty
    // entry would go unseen. The bound is tested before the entry is read, which keeps a
    // completely filled array from being read past its end.
    for (int i = 1; i < MessageResults::kCodeCount && !results.MessageCodes[i].isEmpty(); ++i)
        codes << results.MessageCodes[i];
    return codes;
}

} // namespace

// Qt Test runs the private slots in the order of declaration and pairs a test with the slot of the
// same name plus _data, which it calls first to fill the table. Renaming one without the other
// leaves the test without its rows.
class TestSendRequest : public QObject
{
    Q_OBJECT

private slots:
    void commandCharactersAreRefused_data();
    void commandCharactersAreRefused();
    void destinationRules_data();
    void destinationRules();
    void stateAfterRefusal_data();
    void stateAfterRefusal();
};

// Each row is one request with a valid centre and message, and varies only the number or the
// stored settings. Some rows break two things at once; the refusal they expect then fixes which
// check comes first.
void TestSendRequest::commandCharactersAreRefused_data()
{
    QTest::addColumn<QString>("destination");
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<Refusal>("refusal");
    QTest::addColumn<QString>("box"); // empty when the request is accepted

    // A number that passes, used in the rows about stored settings so that the destination cannot
    // be the cause of their refusal.
    const QString number = QStringLiteral("0312345678");
    // Joined from parts because a plain C string would end at the NUL when converted. The QString
    // carries its length and holds all 5 characters, with the NUL in the middle.
    const QString nul = QStringLiteral("03") + QChar(0) + QStringLiteral("12");
    // All printable ASCII signs and digits except the semicolon, with the letters represented by
    // the ends of their ranges: A, Z, a and z. The semicolon is kept out because a number may not
    // contain it while an additional command may.
    const QString printable = QStringLiteral(" !\"#$%&'()*+,-./0123456789:<=>?@AZ[\\]^_`az{|}~");
    const QString outside = QStringLiteral("OutSideNumber/String=");
    const QString at0 = QStringLiteral("AddATCommand/AT0=");
    const QString at1 = QStringLiteral("AddATCommand/AT1=");

    // clang-format off
    QTest::newRow("destination pasted with a command") << "0312;ATZ+++ＡＢ"  << QStringList{}                                   << Refusal::BadDestination       << kBadDestination;
    // The semicolon is printable, so a check for control characters alone would let it through. In
    // a dial command it returns the modem to command state, and what follows it on the line is
    // read as further commands.
    QTest::newRow("destination with ;")                << "0312;"            << QStringList{}                                   << Refusal::BadDestination       << kBadDestination;
    // A carriage return ends a command line by default, so the ATZ after it would arrive as a line
    // of its own.
    QTest::newRow("destination with CR")               << "0312\rATZ"        << QStringList{}                                   << Refusal::BadDestination       << kBadDestination;
    QTest::newRow("destination with LF")               << "0312\nATZ"        << QStringList{}                                   << Refusal::BadDestination       << kBadDestination;
    QTest::newRow("destination with NUL")              << nul                << QStringList{}                                   << Refusal::BadDestination       << kBadDestination;
    // DEL is 0x7F, one above the tilde at 0x7E that the printable row accepts, so the two rows
    // together fix the upper end of the range.
    QTest::newRow("destination with DEL")              << "03\x7f"           << QStringList{}                                   << Refusal::BadDestination       << kBadDestination;
    // Qt's QChar::isDigit is true for full-width digits as well, so a check built on it would
    // accept this row. The permitted range has to be compared as ASCII.
    QTest::newRow("destination in full-width digits")  << "０３１２"         << QStringList{}                                   << Refusal::BadDestination       << kBadDestination;
    QTest::newRow("destination with a Latin-1 letter") << "03\u00e9"         << QStringList{}                                   << Refusal::BadDestination       << kBadDestination;
    // Both the number and the outside-line number are unusable here. The destination is the one
    // reported, and the single box shows that checking stops at the first refusal.
    QTest::newRow("destination before the settings")   << "0312;"            << QStringList{outside + "0\r"}                    << Refusal::BadDestination       << kBadDestination;
    // Letters and signs pass because the input keeps its default rule, which asks only for what
    // can be put on the dial line. The stricter rule is covered in destinationRules.
    QTest::newRow("printable ASCII but ; passes")      << printable          << QStringList{}                                   << Refusal::None                 << "";
    // The outside-line number is held to the same limits as the destination, although it comes
    // from the store: its carriage returns would cut the dial line and put ATZ on a line of its
    // own.
    QTest::newRow("outside line splitting the dial")   << number             << QStringList{outside + "0\rATZ\r"}               << Refusal::BadOutsideNumber     << kBadOutside;
    QTest::newRow("outside line with ;")               << number             << QStringList{outside + "0;ATZ"}                  << Refusal::BadOutsideNumber     << kBadOutside;
    QTest::newRow("outside line with DEL")             << number             << QStringList{outside + "0\x7f"}                  << Refusal::BadOutsideNumber     << kBadOutside;
    QTest::newRow("outside line full-width")           << number             << QStringList{outside + "０"}                     << Refusal::BadOutsideNumber     << kBadOutside;
    QTest::newRow("outside line 0,#* passes")          << number             << QStringList{outside + "0,#*"}                   << Refusal::None                 << "";
    QTest::newRow("command of three lines")            << number             << QStringList{at0 + "S0=0\rATH1\nATZ"}            << Refusal::BadAdditionalCommand << kBadCommand;
    // The rows alternate between AT0 and AT1, so a check that covered only the first of the two
    // commands would fail here.
    QTest::newRow("second command with ESC")           << number             << QStringList{at1 + "X3\x1b"}                     << Refusal::BadAdditionalCommand << kBadCommand;
    // A tab looks harmless in a hand-edited file but lies below 0x20, and is refused like the
    // other control characters.
    QTest::newRow("second command with a tab")         << number             << QStringList{at1 + "&F\tX3"}                     << Refusal::BadAdditionalCommand << kBadCommand;
    QTest::newRow("command with DEL")                  << number             << QStringList{at0 + "X3\x7f"}                     << Refusal::BadAdditionalCommand << kBadCommand;
    QTest::newRow("command with a Latin-1 letter")     << number             << QStringList{at0 + "X\u00e9"}                    << Refusal::BadAdditionalCommand << kBadCommand;
    QTest::newRow("second command with a kanji")       << number             << QStringList{at1 + "&F漢"}                       << Refusal::BadAdditionalCommand << kBadCommand;
    QTest::newRow("command in full-width letters")     << number             << QStringList{at0 + "ＸＳ"}                       << Refusal::BadAdditionalCommand << kBadCommand;
    // Unlike in the two numbers, a semicolon is allowed in an additional command, where it
    // separates commands on one line.
    QTest::newRow("command with ; passes")             << number             << QStringList{at0 + "S7=60;X3", at1 + "&F"}       << Refusal::None                 << "";
    // Adding the semicolon completes the printable set. The slash and equals sign within the value
    // survive storedSettings because it splits at the first of each, and those stand in the
    // prefix.
    QTest::newRow("every printable ASCII passes")      << number             << QStringList{at0 + printable + ";", at1 + "~"}   << Refusal::None                 << "";
    // The empty wait time is reported although the outside-line number is bad too, which puts the
    // wait times ahead of it. The box also has to name the right one, here 2.
    QTest::newRow("wait time before the outside line") << number             << QStringList{"WaitTime/Value2=", outside + ";"}  << Refusal::WaitTime             << "待ち時間 2 の値が不正です．";
    // Line kind 6 must not be refused, so the row pairs it with a bad command and expects the
    // command to be the one reported.
    QTest::newRow("line kind 6 passes, command not")   << number             << QStringList{"DialKind/Value=6", at0 + "\r"}     << Refusal::BadAdditionalCommand << kBadCommand;
    QTest::newRow("outside line before the commands")  << number             << QStringList{outside + "\n", at0 + "\n"}         << Refusal::BadOutsideNumber     << kBadOutside;
    // clang-format on
}

void TestSendRequest::commandCharactersAreRefused()
{
    QFETCH(QString, destination);
    QFETCH(QStringList, stored);
    QFETCH(Refusal, refusal);
    QFETCH(QString, box);

    const CallSettings settings = storedSettings(stored);
    SharedState state;
    test::RecordingBoxes boxes;
    SendRequest request(settings, state, boxes);

    // The message is the same valid one for all rows, so it cannot cause the refusal.
    const bool accepted = request.run(hokkaido(destination, QStringLiteral("アイ")));

    QCOMPARE(accepted, refusal == Refusal::None);
    QCOMPARE(request.refusal(), refusal);
    // An accepted request shows no box and hands the number on unchanged, signs and spaces
    // included. The early return is needed because the checks below expect a recorded box.
    if (accepted) {
        QVERIFY(boxes.shown().isEmpty());
        QCOMPARE(state.DestinationNumber, destination);
        return;
    }
    // Comparing with a list of one also counts the boxes, so a second one fails the test. It makes
    // first() below valid as well, since a failed QCOMPARE leaves the function.
    QCOMPARE(boxes.texts(), QStringList{box});
    QCOMPARE(boxes.titles(), QStringList{QStringLiteral("エラー")});
    QCOMPARE(boxes.shown().first().icon, BoxIcon::Exclamation);
    // The only refusal in this table that concerns the caller's input is the destination; the
    // others concern stored values and have to be classed as such.
    QCOMPARE(SendRequest::isSettingRefusal(refusal), refusal != Refusal::BadDestination);
    QVERIFY(state.DestinationNumber.isEmpty());
}

// Rows come in pairs that differ in the rule alone where possible, so a different result can only
// come from the rule.
void TestSendRequest::destinationRules_data()
{
    using Rule = SendRequest::DestinationRule;
    QTest::addColumn<QString>("destination");
    QTest::addColumn<Rule>("rule");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<Refusal>("refusal");

    // 21 times the katakana that also begins the short accepted message, so its length is the only
    // reason for refusing it.
    const QString tooLong = QString(21, QChar(0x30A2));
    // clang-format off
    QTest::newRow("window: every key of the field")  << "03-(12)[34]"  << Rule::Dialable << "アイ" << QStringList{}                << Refusal::None;
    QTest::newRow("script: every key of the field")  << "03-(12)[34]"  << Rule::Keyboard << "アイ" << QStringList{}                << Refusal::None;
    QTest::newRow("window: a name")                  << "ops"          << Rule::Dialable << "アイ" << QStringList{}                << Refusal::None;
    // The same text passes under Dialable in the row above. The stricter rule applies to the
    // permitted characters, not to the form of the number.
    QTest::newRow("script: a name")                  << "ops"          << Rule::Keyboard << "アイ" << QStringList{}                << Refusal::BadDestination;
    QTest::newRow("script: a space")                 << "090 1234"     << Rule::Keyboard << "アイ" << QStringList{}                << Refusal::BadDestination;
    // A plus sign passes under Dialable, as the printable row of the first table shows, but not
    // under Keyboard, so a script cannot give a number in the +81 form.
    QTest::newRow("script: a plus")                  << "+81312345678" << Rule::Keyboard << "アイ" << QStringList{}                << Refusal::BadDestination;
    QTest::newRow("script: a mail address")          << "ops@example.org" << Rule::Keyboard << "アイ" << QStringList{}             << Refusal::BadDestination;
    QTest::newRow("script: ; as for the window")     << "0312;"        << Rule::Keyboard << "アイ" << QStringList{}                << Refusal::BadDestination;
    // An empty number has its own refusal kind, so a caller can tell a missing number from an
    // unusable one. The Keyboard rule must not turn it into BadDestination.
    QTest::newRow("script: empty is no number")      << ""             << Rule::Keyboard << "アイ" << QStringList{}                << Refusal::NoDestination;
    // The message would be refused as well, and the number is reported first. The last row of the
    // table has the same texts under Dialable and gets as far as the message.
    QTest::newRow("script: before the message")      << "ops"          << Rule::Keyboard << tooLong << QStringList{}               << Refusal::BadDestination;
    QTest::newRow("script: before the settings")     << "ops"          << Rule::Keyboard << "アイ" << QStringList{"PortNumber/Value=0"} << Refusal::BadDestination;
    QTest::newRow("window: a name, then the message") << "ops"         << Rule::Dialable << tooLong << QStringList{}               << Refusal::Message;
    // clang-format on
}

void TestSendRequest::destinationRules()
{
    // Every front end gets the same check, box and refusal kind; a script
    // is held to what the window's field takes from the keyboard.
    QFETCH(QString, destination);
    QFETCH(SendRequest::DestinationRule, rule);
    QFETCH(QString, message);
    QFETCH(QStringList, stored);
    QFETCH(Refusal, refusal);

    const CallSettings settings = storedSettings(stored);
    SharedState state;
    test::RecordingBoxes boxes;
    SendRequest::Input input = hokkaido(destination, message);
    // Set after hokkaido() has built the input and before run(), replacing the default rule that
    // the first test relies on.
    input.destinationRule = rule;

    SendRequest request(settings, state, boxes);
    QCOMPARE(request.run(input), refusal == Refusal::None);
    QCOMPARE(request.refusal(), refusal);
    // The box text is compared only for a bad destination, to show that both rules give the same
    // words; for the other refusals the kind is enough here.
    if (refusal == Refusal::BadDestination)
        QCOMPARE(boxes.texts(), QStringList{kBadDestination});
    if (refusal == Refusal::None)
        QCOMPARE(state.DestinationNumber, destination);
}

// The rows follow the order of the two stages: what the user gave is checked before the message is
// encoded, the stored settings after it. The last column says which side of the encoding a refusal
// falls on.
void TestSendRequest::stateAfterRefusal_data()
{
    QTest::addColumn<int>("centreIndex");
    QTest::addColumn<QString>("destination");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<Refusal>("refusal");
    QTest::addColumn<bool>("encoded"); // the current message's codes, or the earlier ones

    const QString n = QStringLiteral("0312345678");
    const QString tooLong = QString(21, QChar(0x30A2));
    // clang-format off
    QTest::newRow("no centre")             << -1 << n      << "アイ１" << QStringList{}                       << Refusal::NoCentre             << false;
    QTest::newRow("no destination")        << 0  << ""     << "アイ１" << QStringList{}                       << Refusal::NoDestination        << false;
    QTest::newRow("destination with ;")    << 0  << "03;"  << "アイ１" << QStringList{}                       << Refusal::BadDestination       << false;
    QTest::newRow("message too long")      << 0  << n      << tooLong  << QStringList{}                       << Refusal::Message              << false;
    QTest::newRow("message empty")         << 0  << n      << ""       << QStringList{}                       << Refusal::Message              << false;
    // The same sounds in katakana are accepted, so the script is what is refused, not the length.
    QTest::newRow("message in hiragana")   << 0  << n      << "あい"   << QStringList{}                       << Refusal::Message              << false;
    QTest::newRow("port")                  << 0  << n      << "アイ１" << QStringList{"PortNumber/Value=9"}   << Refusal::Port                 << true;
    QTest::newRow("line kind")             << 0  << n      << "アイ１" << QStringList{"DialKind/Value=99"}    << Refusal::LineKind             << true;
    // Wait time 5 is made empty, showing that the check reaches the last of the values written by
    // storedSettings.
    QTest::newRow("wait time 5")           << 0  << n      << "アイ１" << QStringList{"WaitTime/Value5="}     << Refusal::WaitTime             << true;
    QTest::newRow("outside-line number")   << 0  << n      << "アイ１" << QStringList{"OutSideNumber/String=;"} << Refusal::BadOutsideNumber   << true;
    QTest::newRow("additional command")    << 0  << n      << "アイ１" << QStringList{"AddATCommand/AT1=\r"} << Refusal::BadAdditionalCommand << true;
    // clang-format on
}

void TestSendRequest::stateAfterRefusal()
{
    // A refusal of what the user gave (centre, number, message) leaves the
    // mode and codes of the last accepted message; a refusal of a setting
    // comes after the message was encoded, and they hold its encoding.
    // Nothing is handed to the call either way.
    QFETCH(int, centreIndex);
    QFETCH(QString, destination);
    QFETCH(QString, message);
    QFETCH(QStringList, stored);
    QFETCH(Refusal, refusal);
    QFETCH(bool, encoded);

    const CallSettings settings = storedSettings(stored);
    SharedState state;
    // Puts the encoding of an earlier message into the state, as an accepted request would have
    // left it. Without it, codes left alone could not be told from codes never written.
    EncodeMessage(QStringLiteral("１２３"), state);
    // Copies, taken before run() may write to the state; references would follow the change and
    // make the comparison below pass for nothing.
    const QString earlierMode = state.MessageMode;
    const QStringList earlierCodes = codesOf(state);
    QCOMPARE(earlierMode, QStringLiteral("NUM"));
    // The expected encoding goes into a separate object, so the reference values cannot mix with
    // the state under test. Its text is the message of the rows marked as encoded and has to be
    // changed together with them.
    MessageResults current;
    EncodeMessage(QStringLiteral("アイ１"), current);

    test::RecordingBoxes boxes;
    SendRequest::Input input = hokkaido(destination, message);
    input.centreIndex = centreIndex;
    SendRequest request(settings, state, boxes);
    QVERIFY(!request.run(input));
    QCOMPARE(request.refusal(), refusal);

    // With encoded false, mode and codes must be those of the digits encoded above; with true,
    // those of the row's own message. Checking both catches a refusal that replaced one and left
    // the other.
    QCOMPARE(state.MessageMode, encoded ? current.MessageMode : earlierMode);
    QCOMPARE(codesOf(state), encoded ? codesOf(current) : earlierCodes);
    QCOMPARE(state.BoxAnswer, kAnswerOk);
    // These three were empty in the new state and must remain so, even in rows whose centre and
    // number are valid: they are filled only once the request is accepted, not as each check
    // passes.
    QVERIFY(state.CenterDialNumber.isEmpty());
    QVERIFY(state.DestinationNumber.isEmpty());
    QVERIFY(state.MessageText.isEmpty());
}

// Supplies main(), which creates the application object and runs the slots. The class is defined
// in a source file, so the generated .moc has to be included after it.
QTEST_MAIN(TestSendRequest)
#include "tst_send_request.moc"
