// SPDX-License-Identifier: GPL-3.0-or-later
// The text conversion of kelvaro-send: what a script writes becomes the
// characters of the code table, and nothing without a rule is touched.

#include "message/CodeTable.h"
#include "message/TextConversion.h"
#include "support/ManTable.h"

#include <QRegularExpression>
#include <QTest>

using namespace kelvaro;

// Runs TextConversion on fixed inputs and holds its rules against the code table and the manual
// page. Slots ending in _data fill rows that Qt Test hands one by one to the slot of the same
// name, which fetches them by column name and type. The converted text is compared first; other
// cases follow the source list from a converted character back to its place in the input. The last
// pair compares a conversion stopped at a limit with a full one. No case leaves state for another.
class TestTextConversion : public QObject
{
    Q_OBJECT

private slots:
    void convert_data();
    void convert();
    void everyRuleGivesTableCharacters();
    void tableCharactersStay();
    void refusedCharacterIsFoundInTheInput_data();
    void refusedCharacterIsFoundInTheInput();
    void manualShowsTheTable();
    void limitKeepsTheBeginningAndCountsTheRest_data();
    void limitKeepsTheBeginningAndCountsTheRest();
};

void TestTextConversion::convert_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("converted");

    // clang-format off
    QTest::newRow("letters, space, digit")  << "Ai 1"                    << "ＡＩ　１";
    QTest::newRow("half-width katakana")    << "ｱｲ1"                     << "アイ１";
    // Four characters become five: が splits into カ and a separate ゛, っ grows to ツ, and こ and う
    // only change script.
    QTest::newRow("hiragana, small tsu")    << "がっこう"                << "カ゛ツコウ";
    QTest::newRow("half-width voiced")      << "ｶﾞｯｺｰ"                   << "カ゛ツコ－";
    QTest::newRow("semi-voiced")            << "パﾊﾟぱ"                  << "ハ゜ハ゜ハ゜";
    QTest::newRow("vu, va, vo")             << "ヴヷヺゔ"                << "ウ゛ワ゛ヲ゛ウ゛";
    QTest::newRow("combining marks")        << "か\u3099は\u309A"        << "カ゛ハ゜";
    QTest::newRow("small katakana")         << "ァィゥェォャュョヮヵヶ"  << "アイウエオヤユヨワカケ";
    QTest::newRow("small hiragana")         << "ぁぃぅぇぉゃゅょゎゕゖ"  << "アイウエオヤユヨワカケ";
    QTest::newRow("punctuation")            << "It's 3.5, ok"            << "ＩＴ’Ｓ　３．５、　ＯＫ";
    // Backslash and yen sign end as the same character, so the result alone no longer tells which
    // was written.
    QTest::newRow("yen")                    << "\\100¥"                  << "￥１００￥";
    QTest::newRow("long vowel marks")       << "ーｰ"                     << "－－";
    QTest::newRow("double quotation")       << "\"x\"”"                  << "＾Ｘ＾＾";
    QTest::newRow("half-width punctuation") << "､｡"                      << "、。";
    QTest::newRow("full-width small")       << "ａｂｚ"                  << "ＡＢＺ";
    QTest::newRow("ASCII symbols")          << ":*/+-=()#%$!?_<>@&^;"    << "：＊／＋－＝（）＃％＄！？＿＜＞＠＆＾；";
    QTest::newRow("no rule: ASCII")         << "~[]{}|`"                 << "~[]{}|`";
    // The emoji is a surrogate pair, so both of its units have to come through, each with a source
    // entry of its own.
    QTest::newRow("no rule: others")        << "éヰ\u2212\t😀"           << "éヰ\u2212\t😀";
    QTest::newRow("empty")                  << ""                        << "";
    // clang-format on
}

void TestTextConversion::convert()
{
    QFETCH(QString, text);
    QFETCH(QString, converted);
    const TextConversion::Result result = TextConversion::convert(text);
    QCOMPARE(result.text, converted);
    // One source entry for each UTF-16 unit of the result, also where one kana became two;
    // otherwise an index into the converted text could not be traced back.
    QCOMPARE(result.source.size(), result.text.size());
}

// Rows 0 to 10 are joined by index into one string for the lookup, so a rule that gives a
// character of a further row would fail until that row is added here.
void TestTextConversion::everyRuleGivesTableCharacters()
{
    // A rule that produced a character without a code would turn
    // acceptable text into a refusal.
    const QString table = codeTable()[0] + codeTable()[1] + codeTable()[2] + codeTable()[3] +
                          codeTable()[4] + codeTable()[5] + codeTable()[6] + codeTable()[7] +
                          codeTable()[8] + codeTable()[9] + codeTable()[10];
    for (const TextConversion::Row& row : TextConversion::table()) {
        // Each character of from owns an equal share of to: five voiced kana need ten characters,
        // a kana and a mark each. A remainder means the two columns have slipped. from must not be
        // empty, as its size is the divisor.
        QVERIFY2(row.to.size() % row.from.size() == 0, qPrintable(row.what.toString()));
        for (const QChar c : row.to)
            QVERIFY2(table.contains(c), qPrintable(row.what.toString() + u' ' + c));
    }
}

void TestTextConversion::tableCharactersStay()
{
    // Together with the test above this makes a second conversion harmless: what a rule gives is
    // in the table, and what is in the table stays.
    for (const QString& row : codeTable())
        QCOMPARE(TextConversion::convert(row).text, row);
}

void TestTextConversion::refusedCharacterIsFoundInTheInput_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("convertedIndex");
    QTest::addColumn<QString>("character");
    QTest::addColumn<int>("position");

    // clang-format off
    QTest::newRow("after a kana made two") << "ガ~"    << 2 << "~"  << 2;
    // The pair takes units 0 and 1, so the tilde is unit 3 but the third character: positions
    // count characters, not units.
    QTest::newRow("after a surrogate pair") << "😀ア~" << 3 << "~"  << 3;
    // Index 1 is only the first half of the emoji; the character reported has to be the whole
    // pair.
    QTest::newRow("the pair itself")        << "ア😀"  << 1 << "😀" << 2;
    // clang-format on
}

void TestTextConversion::refusedCharacterIsFoundInTheInput()
{
    QFETCH(QString, text);
    QFETCH(int, convertedIndex);
    QFETCH(QString, character);
    QFETCH(int, position);
    const TextConversion::Result result = TextConversion::convert(text);
    const qsizetype source = result.source.at(convertedIndex);
    QCOMPARE(TextConversion::characterAt(text, source), character);
    QCOMPARE(TextConversion::positionOf(text, source), qsizetype(position));
}

namespace {

// The few escapes the manual's table uses, back to their characters.
QString unescaped(QString cell)
{
    static const QRegularExpression named(QStringLiteral("\\\\\\[u([0-9A-F]{4})\\]"));
    QRegularExpressionMatch match;
    // The search starts over after each replacement. It ends because an escape of eight
    // characters, such as \[u30AC], shrinks to one, here ガ. Four hex digits always fit a single
    // QChar.
    while ((match = named.match(cell)).hasMatch())
        cell.replace(match.capturedStart(), match.capturedLength(),
                     QChar(match.captured(1).toUShort(nullptr, 16)));
    cell.replace(QStringLiteral("\\e"), QStringLiteral("\\"))
        .replace(QStringLiteral("\\-"), QStringLiteral("-"))
        .replace(QStringLiteral("\\(dq"), QStringLiteral("\""))
        .replace(QStringLiteral("\\(aq"), QStringLiteral("'"))
        .replace(QStringLiteral("\\ "), QStringLiteral(" "));
    // A dotted circle only carries a combining mark on the page.
    return cell.remove(QChar(0x25CC));
}

} // namespace

void TestTextConversion::manualShowsTheTable()
{
    // The cells are split at a bar, which has no conversion rule and so is not needed as a cell's
    // content; a semicolon has one and would clash.
    const QList<QStringList> rows = test::manTableRows(
        QStringLiteral(KELVARO_MAN_PAGE),
        QStringLiteral(".\\\" conversion table: each character of the second column becomes the"),
        u'|');
    QVERIFY(!rows.isEmpty());

    struct Shown
    {
        QString what, from, to;
    };
    QList<Shown> shown;
    for (const QStringList& cells : rows) {
        QCOMPARE(cells.size(), 3);
        // A row with an empty first cell continues the entry above. The second condition gives
        // last() an entry to work on even if the very first row has no name.
        if (!cells[0].isEmpty() || shown.isEmpty())
            shown.append({unescaped(cells[0]), {}, {}});
        shown.last().from += unescaped(cells[1]);
        shown.last().to += unescaped(cells[2]);
    }

    const QList<TextConversion::Row>& table = TextConversion::table();
    QCOMPARE(shown.size(), table.size());
    // The sizes were compared before, so k is valid in both lists. Going by index also makes the
    // order of the manual's rows part of the check.
    for (qsizetype k = 0; k < table.size(); ++k) {
        QCOMPARE(shown[k].what, table[k].what.toString());
        QCOMPARE(shown[k].from, table[k].from.toString());
        QCOMPARE(shown[k].to, table[k].to.toString());
    }
}

void TestTextConversion::limitKeepsTheBeginningAndCountsTheRest_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("exact");

    // clang-format off
    QTest::newRow("shorter than the limit") << "Ai 1" << false;
    QTest::newRow("as long as the limit") << "abcdefghijklmnopqrstu" << false;
    QTest::newRow("ASCII far past it") << QString(100000, u'a') << false;
    // ガ is two units: the limit falls inside its piece, which stays whole.
    QTest::newRow("voiced kana across the limit") << QStringLiteral("ガギグゲゴザジズゼゾダヂヅ") << false;
    QTest::newRow("voiced kana past it") << QString(100000, u'が') << false;
    QTest::newRow("no rule, past it") << QStringLiteral("停電") + QString(50, u'漢') << false;
    QTest::newRow("exact, past it") << QString(100, u'ア') << true;
    // clang-format on
}

void TestTextConversion::limitKeepsTheBeginningAndCountsTheRest()
{
    QFETCH(QString, text);
    QFETCH(bool, exact);
    constexpr qsizetype kLimit = kMaxMessageLength + 1;

    const TextConversion::Result whole =
        exact ? TextConversion::keep(text) : TextConversion::convert(text);
    const TextConversion::Result limited =
        exact ? TextConversion::keep(text, kLimit) : TextConversion::convert(text, kLimit);
    QCOMPARE(whole.length, whole.text.size());
    // The limited run still reports the full length: 100000 が count as 200000 although only the
    // beginning is stored.
    QCOMPARE(limited.length, whole.length);
    QCOMPARE(limited.text, whole.text.left(limited.text.size()));
    QCOMPARE(limited.source, whole.source.mid(0, limited.text.size()));
    // Enough to tell a text too long for a page, and no more.
    QVERIFY(limited.text.size() >= std::min(kLimit, whole.text.size()));
    // One unit of slack, because a piece of two units that starts just below the limit is kept
    // whole.
    QVERIFY(limited.text.size() <= kLimit + 1);
}

// The moc output has to be included below because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestTextConversion)
#include "tst_text_conversion.moc"
