// SPDX-License-Identifier: GPL-3.0-or-later
// The message centre's reading of a call's dials, with no port, and the
// record line that modemsim prints for it.
#include "modemsim/CallDecoder.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace kelvaro::modemsim;

namespace {

// Feeds hand-built dials to CallDecoder and checks the record that comes out, then its JSON line.
// call() puts the centre and destination numbers in front, so a data row lists only what is keyed
// afterwards. Keyed characters are counted from 1 across dial boundaries, starting after the
// destination: the setup codes ##99# are 1 to 5, the input mode is 6 and the message begins at 7.
// The positions in the error texts rely on that count.
const QString kCentre = QStringLiteral("030-77-161");
const QString kDestination = QStringLiteral("09012345678");

// Holds the dial both whole and in parts: tone("99#") has ATDT99#; as the command, with ATDT and
// 99# kept apart.
Dial tone(const QString& number)
{
    return Dial{QStringLiteral("ATDT") + number + u';', QStringLiteral("ATDT"), number, true};
}

// The centre, the destination and then each keyed dial.
std::vector<Dial> call(const QStringList& keyed)
{
    std::vector<Dial> dials{tone(kCentre), tone(kDestination)};
    for (const QString& k : keyed)
        dials.push_back(tone(k));
    return dials;
}

} // namespace

// Qt Test runs a slot once for each row that the slot of the same name ending in _data supplies.
class TestCallDecoder : public QObject
{
    Q_OBJECT

private slots:
    // Rows go from complete messages through hang-ups to wrong codes. Incomplete and invalid rows
    // still expect the mode and the text decoded up to the stop.
    void keying_data()
    {
        QTest::addColumn<QStringList>("keyed");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("error");

        using L = QStringList;
        const QStringList setup{"#", "#", "99#"};
        const QString digits20 = QStringLiteral("12345678901234567890");
        // clang-format off
        QTest::newRow("characters")                << setup + L{"1", "1112#", "3", "2", "1#", "1"} << "complete" << "CHR" << "アイ１" << "";
        // Mode 2 turns each key into one full-width digit, while mode 1 needs two keys for a
        // character.
        QTest::newRow("digits")                    << setup + L{"2", "123#", "1"}           << "complete"   << "NUM" << "１２３"   << "";
        // Where one dial ends and the next begins does not matter: after ##99# come mode 1, code
        // 11 for ア, the closing # and the end code 1.
        QTest::newRow("codes keyed together")      << L{"##99#1", "11#1"}                   << "complete"   << "CHR" << "ア"       << "";
        // The twentieth digit closes the run by itself, so the 1 after it is already the end code.
        QTest::newRow("20 digits, no closing #")   << setup + L{"2", digits20, "1"}         << "complete"   << "NUM" << "１２３４５６７８９０１２３４５６７８９０" << "";
        QTest::newRow("hang-up in the setup codes") << L{"#", "#"}                          << "incomplete" << ""    << ""         << "call ended before the end code, in the setup codes";
        QTest::newRow("hang-up before the mode")   << setup                                 << "incomplete" << ""    << ""         << "call ended before the end code, in the input mode after the setup codes";
        QTest::newRow("hang-up in the codes")      << setup + L{"1"}                        << "incomplete" << "CHR" << ""         << "call ended before the end code, in the message codes";
        QTest::newRow("hang-up before the end code") << setup + L{"1", "1112#"}             << "incomplete" << "CHR" << "アイ"     << "call ended before the end code, in the end code";
        // 11 gives ア, and the third 1 is only half a code, so it adds nothing to the message.
        QTest::newRow("hang-up inside a character code") << setup + L{"1", "111"}           << "incomplete" << "CHR" << "ア"       << "call ended before the end code, in a character code";
        QTest::newRow("hang-up after a mode switch") << setup + L{"1", "11#", "3"}          << "incomplete" << "CHR" << "ア"       << "call ended before the end code, in a mode switch";
        QTest::newRow("wrong setup code")          << L{"#", "9#"}                          << "invalid"    << ""    << ""         << "setup code '9' where '#' belongs at keyed character 2";
        QTest::newRow("mode that does not exist")  << setup + L{"5"}                        << "invalid"    << ""    << ""         << "mode code '5' (only 1 and 2 exist) at keyed character 6";
        // After the mode at 6, code 11 takes 7 and 8 and a lone 1 takes 9, so the # at 10 falls
        // where a second digit is due.
        QTest::newRow("# inside a character code") << setup + L{"1", "111#"}                << "invalid"    << "CHR" << "ア"       << "'#' as the second digit of a character code at keyed character 10";
        QTest::newRow("# closing nothing")         << setup + L{"1", "#"}                   << "invalid"    << "CHR" << ""         << "'#' closing an empty run at keyed character 7";
        QTest::newRow("neither end code nor switch after a run") << setup + L{"1", "11#", "5"} << "invalid" << "CHR" << "ア"     << "'5' after a run (only the end code 1 or the mode switch 3 may follow) at keyed character 10";
        // The twenty digits at 7 to 26 fill the message, so the 3 at 27 is refused, though after a
        // shorter run it would switch modes.
        QTest::newRow("switch after a full message") << setup + L{"2", digits20, "3", "1"}  << "invalid"    << "NUM" << "１２３４５６７８９０１２３４５６７８９０" << "'3' after a run (only the end code 1 or the mode switch 3 may follow) at keyed character 27";
        // The 3 at 10 is a valid switch; what fails is the mode code after it, at 11.
        QTest::newRow("switch to a mode that does not exist") << setup + L{"1", "11#", "3", "7"} << "invalid" << "CHR" << "ア"   << "mode code '7' (only 1 and 2 exist) at keyed character 11";
        QTest::newRow("star in the message")       << setup + L{"2", "1*#"}                 << "invalid"    << "NUM" << "１"       << "'*' in the message codes at keyed character 8";
        QTest::newRow("dial pause in the message") << setup + L{"1", "11,#"}                << "invalid"    << "CHR" << "ア"       << "',' in the message codes at keyed character 9";
        QTest::newRow("digits after the end code") << setup + L{"2", "1#", "1", "5"}        << "invalid"    << "NUM" << "１"       << "'5' keyed after the end code at keyed character 10";
        // The 21st digit, at 27, is a 1 and so is taken as the end code; the error then falls on
        // the intended end code at 28.
        QTest::newRow("21 digits")                 << setup + L{"2", digits20 + "1", "1"}   << "invalid"    << "NUM" << "１２３４５６７８９０１２３４５６７８９０" << "'1' keyed after the end code at keyed character 28";
        // clang-format on
    }

    void keying()
    {
        QFETCH(QStringList, keyed);
        QFETCH(QString, result);
        QFETCH(QString, mode);
        QFETCH(QString, message);
        QFETCH(QString, error);

        const CallRecord record = CallDecoder::decode(call(keyed));
        QCOMPARE(record.result, result);
        QCOMPARE(record.error, error);
        QCOMPARE(record.centre, kCentre);
        QCOMPARE(record.destination, kDestination);
        QCOMPARE(record.mode, mode);
        QCOMPARE(record.message, message);
        QCOMPARE(record.keyed, keyed.join(QString()));
        // The two extra dials are the centre and the destination, which count as dials but stay
        // out of keyed.
        QCOMPARE(record.dials.size(), std::size_t(2 + keyed.size()));
    }

    void callEndsEarly_data()
    {
        QTest::addColumn<int>("dials");
        QTest::addColumn<QString>("centre");
        QTest::addColumn<QString>("error");

        // clang-format off
        QTest::newRow("nothing dialled")       << 0 << ""      << "nothing was dialled";
        QTest::newRow("only the centre")       << 1 << kCentre << "call ended before the destination number";
        QTest::newRow("nothing after the destination") << 2 << kCentre << "call ended before the end code, in the setup codes";
        // clang-format on
    }

    void callEndsEarly()
    {
        QFETCH(int, dials);
        QFETCH(QString, centre);
        QFETCH(QString, error);

        std::vector<Dial> all = call({});
        // call({}) yields two dials, so a size of 1 leaves the centre alone and 0 leaves nothing.
        all.resize(static_cast<std::size_t>(dials));
        const CallRecord record = CallDecoder::decode(all);
        QCOMPARE(record.result, QStringLiteral("incomplete"));
        QCOMPARE(record.error, error);
        QCOMPARE(record.centre, centre);
        // The destination is the second dial; with fewer the field must stay empty.
        QCOMPARE(record.destination, dials > 1 ? kDestination : QString());
        QCOMPARE(record.keyed, QString());
    }

    // Others read this line (tests, the demo, scripts): every field, in this form.
    void recordLine()
    {
        CallRecord record = CallDecoder::decode(call({"#", "#", "99#", "1", "11#"}));
        // decode() is given dials only, so the call number and how the call ended are filled in by
        // hand.
        record.call = 3;
        record.ended = QStringLiteral("hang-up");
        record.lastCommand = QStringLiteral("ATDT1;");
        record.lastReply = QStringLiteral("ERROR");
        const QByteArray line = record.toJsonLine();
        // Compared byte for byte: the keys stand in alphabetical order and the newline belongs to
        // the line, so a renamed or added field fails here.
        QCOMPARE(line,
                 QByteArray(R"({"call":3,"centre":"030-77-161","destination":"09012345678",)"
                            R"("dials":["ATDT030-77-161;","ATDT09012345678;","ATDT#;","ATDT#;",)"
                            R"("ATDT99#;","ATDT1;","ATDT11#;"],"ended":"hang-up",)"
                            R"("error":"call ended before the end code, in the end code",)"
                            R"("keyed":"##99#111#","lastCommand":"ATDT1;","lastReply":"ERROR",)"
                            R"("message":"ア","mode":"CHR","result":"incomplete"})"
                            "\n"));
        // A message of the table's full-width characters stays readable UTF-8.
        QCOMPARE(QJsonDocument::fromJson(line).object().value("message").toString(),
                 QStringLiteral("ア"));
    }
};

// Runs on a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestCallDecoder)
#include "tst_call_decoder.moc"
