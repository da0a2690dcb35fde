// SPDX-License-Identifier: GPL-3.0-or-later
// Fitting a converted text to the pager: what real subjects of monitoring
// mail become, the rules every fitted page keeps, and the record of what
// was changed.

#include "message/CodeTable.h"
#include "message/TextConversion.h"
#include "message/TextFitting.h"
#include "support/ManTable.h"

#include <QJsonArray>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

using namespace kelvaro;

// Sends subjects through TextConversion::convert and then TextFitting::fit, and compares the page,
// the counts and the written record of the changes. Fixed subjects pin exact results, while
// thousands of generated texts go to fit directly to check rules that hold for every page. Further
// cases cover how characters are named in the record, since names feed both the summary and the
// JSON. The replacement table is checked against the code table and then against the manual page.
class TestTextFitting : public QObject
{
    Q_OBJECT

private slots:
    void realSubjects_data();
    void realSubjects();
    void everyPageKeepsTheRules();
    void names_data();
    void names();
    void codePoints_data();
    void codePoints();
    void recordHoldsNoControlCharacter();
    void everyRowGivesACodeToACharacterWithout();
    void manualShowsTheTable();
};

namespace {

// One string of all rows, so that a single contains() tells whether a character has a code.
QString allCodes()
{
    QString all;
    for (const QString& row : codeTable())
        all += row;
    return all;
}

// Counts code points, not UTF-16 units: an emoji is one here although its size() is two. The
// record's before is counted the same way.
qsizetype characters(QStringView text)
{
    return text.toUcs4().size();
}

} // namespace

void TestTextFitting::realSubjects_data()
{
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("page");
    // Empty when the converted text is a page already.
    QTest::addColumn<QString>("summary");

    // clang-format off
    QTest::newRow("Alertmanager firing")              << "[FIRING:1] DiskFull (web01 critical)"                << "（ＦＩＲＩＮＧ：１）　ＤＩＳＫＦＵＬＬ"   << R"(fitted: 36 -> 19 characters, replaced "[", "]", cut 17 at the end)";
    QTest::newRow("Alertmanager resolved")            << "[RESOLVED] DiskFull (web01 critical)"                << "（ＲＥＳＯＬＶＥＤ）　ＤＩＳＫＦＵＬＬ"   << R"(fitted: 36 -> 19 characters, replaced "[", "]", cut 17 at the end)";
    QTest::newRow("Alertmanager, a subject template") << "DiskFull web01"                                      << "ＤＩＳＫＦＵＬＬ　ＷＥＢ０１"             << "";
    QTest::newRow("Nagios service notification")      << "** PROBLEM Service Alert: web01/HTTP is CRITICAL **" << "＊＊　ＰＲＯＢＬＥＭ　ＳＥＲＶＩＣＥ　Ａ" << "fitted: 51 -> 20 characters, cut 31 at the end";
    QTest::newRow("Zabbix problem")                   << "Problem: Zabbix agent is not available (for 3m)"     << "ＰＲＯＢＬＥＭ：　ＺＡＢＢＩＸ　ＡＧＥＮ" << "fitted: 47 -> 20 characters, cut 27 at the end";
    QTest::newRow("Japanese with kanji")              << "【障害】web01 ディスク容量が不足しています"          << "ＷＥＢ０１　テ゛イスクカ゛シテイマス"     << R"(fitted: 26 -> 18 characters, dropped "【", "障", "害", "】", "容", "量", "不", "足")";
    // After カ゛ the page has 19 characters. 一 and 杯 have no code, and テ would fit as the 20th but
    // lose its mark, so it is left out too. The cut of 5 is 一, 杯, テ, ゛ and ス; the two kanji lie
    // past the cut and are not named as dropped.
    QTest::newRow("voiced kana at the cut")           << "サーバー web01のディスクが一杯です"                  << "サ－ハ゛－　ＷＥＢ０１ノテ゛イスクカ゛"   << "fitted: 24 -> 19 characters, cut 5 at the end";
    // At most eight characters are named and the rest are counted: 11 different kanji give eight
    // names and 3 more.
    QTest::newRow("only kanji")                       << "東京本社基幹系障害発生"                              << ""                                         << R"(fitted: 11 -> 0 characters, dropped "東", "京", "本", "社", "基", "幹", "系", "障" and 3 more)";
    // The emoji occurs twice but is named once. The spaces left at both ends go as well, which
    // brings 14 down to 10.
    QTest::newRow("emoji")                            << "🔥 web01 down 🔥"                                    << "ＷＥＢ０１　ＤＯＷＮ"                     << R"(fitted: 14 -> 10 characters, dropped "🔥")";
    QTest::newRow("emoji with a variation selector")  << "⚠️ disk full"                                        << "ＤＩＳＫ　ＦＵＬＬ"                       << R"(fitted: 12 -> 9 characters, dropped "⚠", U+FE0F)";
    QTest::newRow("500 characters")                   << QString("disk ").repeated(100)                        << "ＤＩＳＫ　ＤＩＳＫ　ＤＩＳＫ　ＤＩＳＫ"   << "fitted: 500 -> 19 characters, cut 481 at the end";
    // The length is passed explicitly because the text would otherwise end at its NUL.
    QTest::newRow("NUL in the text")                  << QString::fromUtf16(u"TE\0ST", 5)                      << "ＴＥＳＴ"                                 << "fitted: 5 -> 4 characters, dropped U+0000";
    // CR and LF each become a space, and the two then merge into one: 16 characters give 15.
    QTest::newRow("tab and line ends")                << "DISK\tFULL\r\nweb01"                                 << "ＤＩＳＫ　ＦＵＬＬ　ＷＥＢ０１"           << "fitted: 16 -> 15 characters, replaced U+0009, U+000D, U+000A";
    QTest::newRow("wave dash between times")          << "10時～12時 メンテナンス"                             << "１０－１２　メンテナンス"                 << R"(fitted: 14 -> 12 characters, replaced "～", dropped "時")";
    // Equal counts do not mean unchanged: three characters were replaced one for one.
    QTest::newRow("pipes and braces")                 << "db|{primary}"                                        << "ＤＢ／（ＰＲＩＭＡＲＹ）"                 << R"(fitted: 12 -> 12 characters, replaced "|", "{", "}")";
    // Spaces trimmed or merged show only in the counts, 18 to 13; they are neither replaced,
    // dropped nor cut.
    QTest::newRow("spaces around")                    << "  DB2   DISK FULL "                                  << "ＤＢ２　ＤＩＳＫ　ＦＵＬＬ"               << "fitted: 18 -> 13 characters";
    QTest::newRow("a page already")                   << "DB2 DISK FULL"                                       << "ＤＢ２　ＤＩＳＫ　ＦＵＬＬ"               << "";
    // Only spaces follow the 20th character, so nothing is reported as cut.
    QTest::newRow("20 characters and spaces after")   << "ABCDEFGHIJKLMNOPQRST   "                             << "ＡＢＣＤＥＦＧＨＩＪＫＬＭＮＯＰＱＲＳＴ" << "fitted: 23 -> 20 characters";
    QTest::newRow("drops past the cut not named")     << "ABCDEFGHIJKLMNOPQRST漢U"                             << "ＡＢＣＤＥＦＧＨＩＪＫＬＭＮＯＰＱＲＳＴ" << "fitted: 22 -> 20 characters, cut 2 at the end";
    QTest::newRow("only spaces and controls")         << " \t\x1b "                                            << ""                                         << "fitted: 4 -> 0 characters, replaced U+0009, dropped U+001B";
    QTest::newRow("empty")                            << ""                                                    << ""                                         << "";
    // clang-format on
}

void TestTextFitting::realSubjects()
{
    QFETCH(QString, subject);
    QFETCH(QString, page);
    QFETCH(QString, summary);
    const QString converted = TextConversion::convert(subject).text;
    const TextFitting::Result result = TextFitting::fit(converted);
    QCOMPARE(result.text, page);
    // An empty subject also leaves nothing, though it is not changed; the two answers are
    // independent.
    QCOMPARE(result.nothingLeft(), page.isEmpty());
    QCOMPARE(result.changed, !summary.isEmpty());
    if (result.changed)
        QCOMPARE(result.summary(), summary);
    QCOMPARE(result.before, characters(converted));
    // size() will do here, since each character of a page is a single UTF-16 unit, while before
    // may include surrogate pairs.
    QCOMPARE(result.after, page.size());
}

void TestTextFitting::everyPageKeepsTheRules()
{
    // Texts drawn from the characters that matter to the rules: codes,
    // sound marks right after a kana, characters of the nearest-character
    // table, spaces of every kind, and characters without a code of one
    // and two UTF-16 units.
    const QStringList pool = {
        QStringLiteral("ア"),     QStringLiteral("Ａ"),     QStringLiteral("１"),
        QStringLiteral("カ゛"),   QStringLiteral("ハ゜"),   QStringLiteral("゛"),
        QStringLiteral("\u3000"), QStringLiteral("\u3000"), QStringLiteral(" "),
        QStringLiteral("\t"),     QStringLiteral("\r\n"),   QStringLiteral("\u00A0"),
        QStringLiteral("["),      QStringLiteral("~"),      QStringLiteral("|"),
        QStringLiteral("漢"),     QStringLiteral("😀"),      QString(QChar(0)),
        QStringLiteral("\x1b"),   QStringLiteral("\u202E"), QString(QChar(0xD800)),
        QStringLiteral("é")};
    const QString codes = allCodes();
    QRandomGenerator random(18); // the same texts on every run
    for (int n = 0; n < 5000; ++n) {
        QString converted;
        // 0 to 39 pieces, so both empty texts and texts well past the page length come up. The
        // ideographic space is in the pool twice to make runs of spaces and spaces at the edges
        // more frequent.
        const int pieces = random.bounded(40);
        for (int k = 0; k < pieces; ++k)
            converted += pool[random.bounded(int(pool.size()))];
        const TextFitting::Result result = TextFitting::fit(converted);
        const QString& page = result.text;
        // Percent-encoded for the failure message: a raw NUL would end it early, and control
        // characters would garble the output.
        const QByteArray shown = converted.toUtf8().toPercentEncoding();

        QVERIFY2(page.size() <= kMaxMessageLength, shown);
        for (const QChar c : page)
            QVERIFY2(codes.contains(c), shown);
        QVERIFY2(!page.startsWith(u'\u3000') && !page.endsWith(u'\u3000'), shown);
        QVERIFY2(!page.contains(u"\u3000\u3000"), shown);
        QCOMPARE(result.after, page.size());
        QCOMPARE(result.before, characters(converted));
        // A page is fitted already.
        const TextFitting::Result again = TextFitting::fit(page);
        // Fitting twice must equal fitting once, so no rule may give something that another rule
        // would change again.
        QVERIFY2(!again.changed, shown);

        if (result.cut == 0)
            continue;
        // A cut page lost at most a kana split from its mark and the space
        // before it.
        QVERIFY2(page.size() >= kMaxMessageLength - 2, shown);
        // What the cut left out, fitted after a letter, starts with the
        // character that followed the page: never a mark when the page
        // ends with the kana it belongs to.
        qsizetype restAt = 0;
        // before - cut is the number of input characters used up, dropped ones and merged spaces
        // included. They are stepped over one character at a time, two units for a pair and one
        // for a lone surrogate, to find the unit where the cut part starts.
        for (qsizetype seen = 0; seen < result.before - result.cut; ++seen)
            restAt += converted[restAt].isHighSurrogate() && restAt + 1 < converted.size() &&
                              converted[restAt + 1].isLowSurrogate()
                          ? 2
                          : 1;
        // The letter in front keeps a space at the start of the rest from being trimmed, so index
        // 1 is what really came next. If nothing fittable follows, next stays a null character and
        // counts as no mark.
        const QString after = TextFitting::fit(QStringLiteral("Ａ") + converted.mid(restAt)).text;
        const QChar next = after.size() > 1 ? after[1] : QChar();
        // A mark may follow a page that itself ends in a mark, since the pool also holds a loose
        // ゛. Only a mark torn from another character is an error. back() needs a page that is not
        // empty, which the length check above ensures.
        const bool splitMark =
            (next == u'゛' || next == u'゜') && page.back() != u'゛' && page.back() != u'゜';
        QVERIFY2(!splitMark, shown);
    }
}

void TestTextFitting::names_data()
{
    QTest::addColumn<QString>("character");
    QTest::addColumn<QString>("name");

    // clang-format off
    QTest::newRow("ASCII")              << "["                         << "[";
    QTest::newRow("kanji")              << "漢"                        << "漢";
    QTest::newRow("emoji")              << "😀"                        << "😀";
    QTest::newRow("NUL")                << QString(QChar(0))           << "U+0000";
    QTest::newRow("escape")             << "\x1b"                      << "U+001B";
    QTest::newRow("delete")             << "\x7f"                      << "U+007F";
    QTest::newRow("C1 control")         << "\u009B"                    << "U+009B";
    // Printed as itself it would reverse the text that follows it in a log line.
    QTest::newRow("right-to-left override") << "\u202E"                << "U+202E";
    // Looks like an ordinary space, so only its code point tells the reader what was there.
    QTest::newRow("no-break space")     << "\u00A0"                    << "U+00A0";
    QTest::newRow("variation selector") << "\uFE0F"                    << "U+FE0F";
    // Half a pair is no character and has no valid UTF-8 form, so it can only be shown by number.
    QTest::newRow("lone surrogate")     << QString(QChar(0xDC00))      << "U+DC00";
    QTest::newRow("private use")        << "\uE000"                    << "U+E000";
    // clang-format on
}

void TestTextFitting::names()
{
    QFETCH(QString, character);
    QFETCH(QString, name);
    QCOMPARE(TextFitting::name(character), name);
}

void TestTextFitting::codePoints_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("point");

    // The first character only; printable ones too.
    // clang-format off
    QTest::newRow("ASCII")          << "[x"                    << "U+005B";
    QTest::newRow("kanji")          << "漢"                    << "U+6F22";
    // Both halves are combined into one code point, which takes five digits; smaller ones are
    // padded to four, as in U+005B.
    QTest::newRow("a pair")         << "😀!"                   << "U+1F600";
    QTest::newRow("lone surrogate") << QString(QChar(0xD800))  << "U+D800";
    // No character gives an empty string, which keeps it apart from a NUL, U+0000.
    QTest::newRow("empty")          << ""                      << "";
    // clang-format on
}

void TestTextFitting::codePoints()
{
    QFETCH(QString, text);
    QFETCH(QString, point);
    QCOMPARE(TextFitting::codePoint(text), point);
}

void TestTextFitting::recordHoldsNoControlCharacter()
{
    // What came from outside reaches a log line and a JSON value only as
    // names.
    const QString text = QStringLiteral("[\x1b]0;OWNED\x07\x00 漢");
    // The input imitates a terminal's title sequence. Without ESC and BEL its remaining characters
    // are plain text that may be shown.
    const TextFitting::Result result = TextFitting::fit(TextConversion::convert(text).text);
    QCOMPARE(result.text, QStringLiteral("（）０；ＯＷＮＥＤ"));
    const QJsonObject json = result.toJson();
    // Names are listed in the order the characters first appear; a printable one such as 漢 stands
    // for itself.
    QCOMPARE(json.value(QStringLiteral("dropped")).toArray(),
             QJsonArray({QStringLiteral("U+001B"), QStringLiteral("U+0007"),
                         QStringLiteral("U+0000"), QStringLiteral("漢")}));
    QCOMPARE(json.value(QStringLiteral("replaced")).toArray(),
             QJsonArray({QStringLiteral("["), QStringLiteral("]")}));
    // Of the 14 characters four are dropped and the space before 漢 ends up last and is trimmed,
    // which leaves 9. That space appears in neither list.
    QCOMPARE(json.value(QStringLiteral("before")).toInteger(), 14);
    QCOMPARE(json.value(QStringLiteral("after")).toInteger(), 9);
    QCOMPARE(json.value(QStringLiteral("cut")).toInteger(), 0);
    const QString summary = result.summary();
    // Looks at single UTF-16 units, so the sample must not hold an emoji: each half of its pair
    // would count as not printable.
    for (const QChar c : summary)
        QVERIFY2(c.isPrint(), qPrintable(TextFitting::name(QString(c))));
}

void TestTextFitting::everyRowGivesACodeToACharacterWithout()
{
    // A row for a character that has a code would change what the user
    // wrote; a row that gives a character without one would drop it after
    // all.
    const QString codes = allCodes();
    for (const TextFitting::Row& row : TextFitting::table()) {
        // Unlike in the conversion table, to is one character shared by the whole row, so rows
        // need no matching lengths.
        QVERIFY2(codes.contains(row.to), qPrintable(row.what.toString()));
        for (const QChar c : row.from)
            QVERIFY2(!codes.contains(c), qPrintable(row.what.toString()));
    }
}

namespace {

// A cell of the manual's table: characters as themselves, by code point
// (U+0009) or as a range of code points (U+2000 to U+200A), apart by
// spaces.
QString charactersOf(const QString& cell)
{
    // Anchored at both ends, so that only a whole token is read as a code point and a plain
    // character is taken as itself.
    static const QRegularExpression point(QStringLiteral("^U\\+([0-9A-F]{4})$"));
    QString text = cell;
    text.replace(QStringLiteral("\\(ti"), QStringLiteral("~"))
        .replace(QStringLiteral("\\(ga"), QStringLiteral("`"))
        .replace(QStringLiteral("\\(ba"), QStringLiteral("|"));
    QString characters;
    const QStringList tokens = text.split(u' ', Qt::SkipEmptyParts);
    for (qsizetype k = 0; k < tokens.size(); ++k) {
        // The start of the range is already in the result as its last character, so the loop adds
        // from the one after it: U+2000 to U+200A adds ten and makes eleven. The end token is
        // consumed here and must be a code point; a plain character would add nothing.
        if (tokens[k] == u"to" && k > 0 && k + 1 < tokens.size()) {
            const char16_t first = characters.back().unicode();
            const char16_t last = point.match(tokens[++k]).captured(1).toUShort(nullptr, 16);
            for (char16_t c = first + 1; c <= last; ++c)
                characters += QChar(c);
            continue;
        }
        const QRegularExpressionMatch match = point.match(tokens[k]);
        characters += match.hasMatch() ? QChar(match.captured(1).toUShort(nullptr, 16)) : tokens[k];
    }
    return characters;
}

} // namespace

void TestTextFitting::manualShowsTheTable()
{
    const QList<QStringList> rows = test::manTableRows(
        QStringLiteral(KELVARO_MAN_PAGE),
        QStringLiteral(
            ".\\\" fitting table: each character of the second column becomes the one of"),
        u';');
    QVERIFY(!rows.isEmpty());

    struct Shown
    {
        QString what, from, to;
    };
    QList<Shown> shown;
    for (const QStringList& cells : rows) {
        QCOMPARE(cells.size(), 3);
        // A row without a name goes on with the row above.
        if (!cells[0].isEmpty() || shown.isEmpty())
            shown.append({cells[0], {}, charactersOf(cells[2])});
        else
            QVERIFY2(cells[2].isEmpty(), qPrintable(cells.join(u';')));
        shown.last().from += charactersOf(cells[1]);
    }

    const QList<TextFitting::Row>& table = TextFitting::table();
    QCOMPARE(shown.size(), table.size());
    for (qsizetype k = 0; k < table.size(); ++k) {
        QCOMPARE(shown[k].what, table[k].what.toString());
        QCOMPARE(shown[k].from, table[k].from.toString());
        // Made a string for the comparison, so a manual cell with two characters fails instead of
        // matching by its first.
        QCOMPARE(shown[k].to, QString(table[k].to));
    }
}

QTEST_GUILESS_MAIN(TestTextFitting)
#include "tst_text_fitting.moc"
