// SPDX-License-Identifier: GPL-3.0-or-later
#include "message/CodeTable.h"
#include "message/MessageEncoder.h"

#include <QTest>

using namespace kelvaro;

namespace {

// Checks how EncodeMessage turns a text of at most twenty characters into dial strings, which
// texts it refuses and with what words, and what it does to a result that is used again. This
// value is the check result of an accepted text. The rows of encode_data() list the strings from
// index 1 up to the end marker; encode() collects the same stretch with usedCodes() and wants the
// rest empty. Later tests encode twice into one MessageResults, because a refusal must keep the
// old codes while an accepted text must replace them. The last test compares the code table with
// the palette.
const QString kOk = QStringLiteral("Nothing");
const QString kTooLong = QStringLiteral("文字数が２０文字をオーバーしています．");
const QString kEmpty = QStringLiteral("ショートメッセージを指定してください．");

// Builds the whole refusal for one character, which stands between two full-width spaces. The
// lines are parted by CR alone, and the comparison is exact, so a change of wording in the encoder
// has to be made here too.
QString bad(const QString& c)
{
    return QStringLiteral("「　") + c +
           QStringLiteral("　」はショートメッセージとして適切な文字ではありません．\r\r"
                          "・　文字はすべて全角文字で入力してください．\r"
                          "・　ひらがなは使えません．\r"
                          "・　英文字は大文字を使用してください．");
}

// The dial strings from index 1 up to and including the end marker.
QStringList usedCodes(const MessageResults& r)
{
    QStringList codes;
    // Index 0 is left out because EncodeMessage does not write it, as shorterTextClearsOldTail()
    // shows.
    for (int i = 1; i < MessageResults::kCodeCount; ++i) {
        codes.append(r.MessageCodes[i]);
        // The prefix matches both "End-Message OK" and "End-Message Full". Without a marker the
        // loop runs to the end of the array, and the surplus strings make the comparison fail.
        if (r.MessageCodes[i].startsWith(u"End-Message"))
            break;
    }
    return codes;
}

} // namespace

class TestMessageEncoder : public QObject
{
    Q_OBJECT

private slots:
    void encode_data();
    void encode();
    void refusedTextKeepsLastResults();
    void shorterTextClearsOldTail();
    void alternatingKindsEndAtIndex59();
    void tableHoldsEachCharacterOnce();
};

void TestMessageEncoder::encode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QStringList>("codes");

    const QStringList none;
    const QString full = QStringLiteral("End-Message Full");
    const QString ok = QStringLiteral("End-Message OK");
    // ア is row 1, column 1 and keys 11. Twenty of them fill the message: the run then has no
    // closing '#', and the marker is Full instead of OK.
    const QString a20 = QStringLiteral("11").repeated(20);
    const QString a19 = QStringLiteral("11").repeated(19) + "#";
    // clang-format off
    QTest::newRow("アイ１")                  << QStringLiteral("アイ１")       << kOk       << "CHR" << QStringList{"1112#", "3", "2", "1#", ok};
    QTest::newRow("１２３")                  << QStringLiteral("１２３")       << kOk       << "NUM" << QStringList{"123#", ok};
    // Ａ and Ｂ are columns 6 and 7 of row 1, so 16 and 17. Each run of one kind ends in '#'. Before
    // a run of digits come "3" and "2", before a return to characters "3" and "1". The mode is
    // that of the first run.
    QTest::newRow("ＡＢ１２ＣＤ")            << QStringLiteral("ＡＢ１２ＣＤ") << kOk       << "CHR" << QStringList{"1617#", "3", "2", "12#", "3", "1", "1819#", ok};
    QTest::newRow("20 characters")           << QString(20, QChar(u'ア'))      << kOk       << "CHR" << QStringList{a20, full};
    QTest::newRow("19 characters")           << QString(19, QChar(u'ア'))      << kOk       << "CHR" << QStringList{a19, ok};
    QTest::newRow("full-width space")        << QStringLiteral("\u3000")       << kOk       << "CHR" << QStringList{"00#", ok};
    // Row 10 and column 10 are both written 0: ワ in row 10, column 1 keys 01, Ｅ in row 1, column
    // 10 keys 10, and the digit ０ keys 0 alone.
    QTest::newRow("column and row 10")       << QStringLiteral("ワＥ０")       << kOk       << "CHR" << QStringList{"0110#", "3", "2", "0#", ok};
    QTest::newRow("digits then letters")     << QStringLiteral("９Ｚ")         << kOk       << "NUM" << QStringList{"9#", "3", "1", "66#", ok};
    QTest::newRow("U+FF0D minus")            << QStringLiteral("\uFF0D")       << kOk       << "CHR" << QStringList{"79#", ok};

    QTest::newRow("21 characters")           << QString(21, QChar(u'ア'))      << kTooLong  << ""    << none;
    // The length is checked before the characters, so a text that is wrong in both ways is
    // reported as too long.
    QTest::newRow("21 invalid characters")   << QString(21, QChar(u'a'))       << kTooLong  << ""    << none;
    QTest::newRow("empty")                   << QString()                      << kEmpty    << ""    << none;
    QTest::newRow("half-width digit")        << QStringLiteral("ア1")          << bad("1")  << ""    << none;
    QTest::newRow("half-width letter")       << QStringLiteral("A")            << bad("A")  << ""    << none;
    QTest::newRow("small full-width letter") << QStringLiteral("ａ")           << bad("ａ") << ""    << none;
    QTest::newRow("hiragana after katakana") << QStringLiteral("アあい")       << bad("あ") << ""    << none;
    QTest::newRow("half-width katakana")     << QStringLiteral("ｱ")            << bad("ｱ")  << ""    << none;
    QTest::newRow("double quotation mark")   << QStringLiteral("”")            << bad("”")  << ""    << none;
    QTest::newRow("tab")                     << QStringLiteral("ア\t")         << bad("\t") << ""    << none;
    QTest::newRow("line break")              << QStringLiteral("\rア")         << bad("\r") << ""    << none;
    QTest::newRow("U+2212 minus sign")       << QStringLiteral("\u2212")       << bad("\u2212") << "" << none;
    // Both a and あ are bad; the message names only the one that comes first.
    QTest::newRow("first bad from the left") << QStringLiteral("アaあ")        << bad("a")  << ""    << none;
    // clang-format on
}

void TestMessageEncoder::encode()
{
    QFETCH(QString, text);
    QFETCH(QString, result);
    QFETCH(QString, mode);
    QFETCH(QStringList, codes);

    // A fresh result for each row, so that a refused text leaves the mode and all the strings
    // empty.
    MessageResults r;
    EncodeMessage(text, r);
    QCOMPARE(r.MessageCheckResult, result);
    QCOMPARE(r.MessageMode, mode);
    if (result == kOk) {
        QCOMPARE(usedCodes(r), codes);
        // The codes start at index 1, so the marker sits at codes.size(). For １２３ these are two
        // strings, at 1 and 2, and from 3 on all must be empty.
        for (int i = int(codes.size()) + 1; i < MessageResults::kCodeCount; ++i)
            QVERIFY2(r.MessageCodes[i].isEmpty(), qPrintable(QString::number(i)));
    } else {
        for (const QString& code : r.MessageCodes)
            QVERIFY(code.isEmpty());
    }
}

void TestMessageEncoder::refusedTextKeepsLastResults()
{
    MessageResults r;
    EncodeMessage(QStringLiteral("１２３"), r);
    const auto codes = r.MessageCodes;
    EncodeMessage(QStringLiteral("あ"), r);
    QCOMPARE(r.MessageCheckResult, bad("あ"));
    QCOMPARE(r.MessageMode, QStringLiteral("NUM"));
    QVERIFY(r.MessageCodes == codes);
    // The refusal for length takes another path than the one for a bad character and must spare
    // the old codes as well.
    EncodeMessage(QString(21, QChar(u'ア')), r);
    QVERIFY(r.MessageCodes == codes);
}

void TestMessageEncoder::shorterTextClearsOldTail()
{
    MessageResults r;
    // A value the encoder would not write itself, so that any write to index 0 shows.
    r.MessageCodes[0] = QStringLiteral("untouched");
    EncodeMessage(QStringLiteral("ＡＢ１２ＣＤ"), r);
    // The first text fills indexes 1 to 8, this one only 1 and 2. Indexes 3 to 8 would keep old
    // dial strings if the encoder did not clear them.
    EncodeMessage(QStringLiteral("ア"), r);
    QCOMPARE(usedCodes(r), (QStringList{"11#", "End-Message OK"}));
    for (int i = 3; i < MessageResults::kCodeCount; ++i)
        QVERIFY(r.MessageCodes[i].isEmpty());
    QCOMPARE(r.MessageCodes[0], QStringLiteral("untouched"));
}

// The longest result there can be: twenty runs of one character give 20 strings, and the 19
// changes between them two more each, 58 in all. They fill indexes 1 to 58, and the marker follows
// at 59.
void TestMessageEncoder::alternatingKindsEndAtIndex59()
{
    QString text;
    for (int i = 0; i < 20; ++i)
        text.append(i % 2 == 0 ? u'ア' : u'１');
    MessageResults r;
    EncodeMessage(text, r);
    QCOMPARE(r.MessageCheckResult, kOk);
    // The last run starts at 1 + 19 * 3 = 58. It has no '#', because the twentieth character fills
    // the message.
    QCOMPARE(r.MessageCodes[58], QStringLiteral("1"));
    QCOMPARE(r.MessageCodes[59], QStringLiteral("End-Message Full"));
    QCOMPARE(r.MessageCodes[57], QStringLiteral("2"));
    QCOMPARE(r.MessageCodes[1], QStringLiteral("11#"));
    QVERIFY(r.MessageCodes[60].isEmpty());
}

void TestMessageEncoder::tableHoldsEachCharacterOnce()
{
    // A character twice in the table would be encoded at its first place only,
    // and one missing from the palette could never be entered by clicking.
    QString all;
    for (const QString& row : codeTable()) {
        QCOMPARE(row.size(), 10);
        all += row;
    }
    for (const QChar c : all)
        QCOMPARE(all.count(c), 1);
    // The digit set also has fifty places, but only its first ten count here, so a table character
    // found only behind them fails the test.
    const QString palette = paletteSet(PaletteSet::Katakana) +
                            paletteSet(PaletteSet::LettersAndSymbols) +
                            paletteSet(PaletteSet::Digits).left(10);
    QCOMPARE(paletteSet(PaletteSet::Katakana).size(), 50);
    QCOMPARE(paletteSet(PaletteSet::LettersAndSymbols).size(), 50);
    QCOMPARE(paletteSet(PaletteSet::Digits).size(), 50);
    for (const QChar c : all)
        QVERIFY2(palette.contains(c), qPrintable(QString(c)));
}

QTEST_GUILESS_MAIN(TestMessageEncoder)
#include "tst_message_encoder.moc"
