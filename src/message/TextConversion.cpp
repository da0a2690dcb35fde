// SPDX-License-Identifier: GPL-3.0-or-later
#include "message/TextConversion.h"

#include <QHash>
#include <algorithm>

namespace kelvaro {

namespace {

// clang-format off
const QList<TextConversion::Row> kTable = {
    {u"ASCII small letters",          u"abcdefghijklmnopqrstuvwxyz",
                                      u"ＡＢＣＤＥＦＧＨＩＪＫＬＭＮＯＰＱＲＳＴＵＶＷＸＹＺ"},
    {u"ASCII capital letters",        u"ABCDEFGHIJKLMNOPQRSTUVWXYZ",
                                      u"ＡＢＣＤＥＦＧＨＩＪＫＬＭＮＯＰＱＲＳＴＵＶＷＸＹＺ"},
    {u"full-width small letters",     u"ａｂｃｄｅｆｇｈｉｊｋｌｍｎｏｐｑｒｓｔｕｖｗｘｙｚ",
                                      u"ＡＢＣＤＥＦＧＨＩＪＫＬＭＮＯＰＱＲＳＴＵＶＷＸＹＺ"},
    {u"ASCII digits",                 u"0123456789",           u"０１２３４５６７８９"},
    {u"space",                        u" ",                    u"\u3000"},
    {u"ASCII symbols",                u":*/+-=()#%$!?_<>@&^;",
                                      u"：＊／＋－＝（）＃％＄！？＿＜＞＠＆＾；"},
    {u"apostrophes",                  u"'＇",                  u"’’"},
    {u"full stop, commas",            u".,､",                  u"．、、"},
    {u"half-width full stop",         u"｡",                    u"。"},
    {u"backslash, yen sign",          u"\\¥",                  u"￥￥"},
    {u"long vowel marks",             u"ーｰ",                  u"－－"},
    {u"double quotation marks",       u"\"＂”",                u"＾＾＾"},
    {u"half-width katakana",
     u"ｦｧｨｩｪｫｬｭｮｯｱｲｳｴｵｶｷｸｹｺｻｼｽｾｿﾀﾁﾂﾃﾄﾅﾆﾇﾈﾉﾊﾋﾌﾍﾎﾏﾐﾑﾒﾓﾔﾕﾖﾗﾘﾙﾚﾛﾜﾝﾞﾟ",
     u"ヲアイウエオヤユヨツアイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨラリルレロワン゛゜"},
    {u"small katakana",               u"ァィゥェォッャュョヮヵヶ", u"アイウエオツヤユヨワカケ"},
    {u"voiced katakana",
     u"ガギグゲゴザジズゼゾダヂヅデドバビブベボヴヷヺ",
     u"カ゛キ゛ク゛ケ゛コ゛サ゛シ゛ス゛セ゛ソ゛タ゛チ゛ツ゛テ゛ト゛ハ゛ヒ゛フ゛ヘ゛ホ゛ウ゛ワ゛ヲ゛"},
    {u"semi-voiced katakana",         u"パピプペポ",           u"ハ゜ヒ゜フ゜ヘ゜ホ゜"},
    {u"hiragana",
     u"あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよらりるれろわをん",
     u"アイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨラリルレロワヲン"},
    {u"small hiragana",               u"ぁぃぅぇぉっゃゅょゎゕゖ", u"アイウエオツヤユヨワカケ"},
    {u"voiced hiragana",
     u"がぎぐげござじずぜぞだぢづでどばびぶべぼゔ",
     u"カ゛キ゛ク゛ケ゛コ゛サ゛シ゛ス゛セ゛ソ゛タ゛チ゛ツ゛テ゛ト゛ハ゛ヒ゛フ゛ヘ゛ホ゛ウ゛"},
    {u"semi-voiced hiragana",         u"ぱぴぷぺぽ",           u"ハ゜ヒ゜フ゜ヘ゜ホ゜"},
    {u"combining sound marks",        u"\u3099\u309A",         u"゛゜"},
};
// clang-format on

const QHash<char16_t, QStringView>& rules()
{
    // The pieces are views into the string literals of kTable, which live as long as the program,
    // so the map copies no text.
    static const QHash<char16_t, QStringView> map = [] {
        QHash<char16_t, QStringView> m;
        for (const TextConversion::Row& row : kTable) {
            // ぱぴぷぺぽ has 5 characters against 10 in `to`, so the width is 2, and ぴ at i = 1 takes
            // the two units from index 2, ヒ゜.
            const qsizetype width = row.to.size() / row.from.size();
            Q_ASSERT(width * row.from.size() == row.to.size());
            for (qsizetype i = 0; i < row.from.size(); ++i) {
                // A character may stand in one row only: without the assertion, a later row would
                // silently replace the rule of an earlier one.
                Q_ASSERT(!m.contains(row.from[i].unicode()));
                m.insert(row.from[i].unicode(), row.to.mid(i * width, width));
            }
        }
        return m;
    }();
    return map;
}

} // namespace

const QList<TextConversion::Row>& TextConversion::table()
{
    return kTable;
}

TextConversion::Result TextConversion::convert(const QString& text, qsizetype limit)
{
    const auto& map = rules();
    // Below the first character whose piece is two units long, every
    // character converts to one.
    static const char16_t firstWide = [&map] {
        // Starts at the highest unit so that std::min() can only lower it. With the present table
        // the result is が, U+304C, and the counting loop below needs no hash lookup for ASCII
        // text.
        char16_t first = 0xFFFF;
        for (auto rule = map.constBegin(); rule != map.constEnd(); ++rule)
            if (rule->size() > 1)
                first = std::min(first, rule.key());
        return first;
    }();
    Result result;
    // Only a first estimate for reserve(): two-unit pieces can make the text longer, and the
    // string then grows as needed.
    const qsizetype converted = limit < 0 ? text.size() : std::min(text.size(), limit);
    result.text.reserve(converted);
    qsizetype i = 0;
    // The limit is tested before a piece is added, never inside one. With limit 2, "あがぎ" gives
    // "アカ゛" with the sources 0, 1, 1; ぎ is left to the loop below, which brings length to 5.
    for (; i < text.size() && (limit < 0 || result.text.size() < limit); ++i) {
        const auto rule = map.constFind(text[i].unicode());
        // A unit without a rule is its own piece. The halves of a surrogate pair therefore pass
        // one after the other and stay together.
        const QStringView piece = rule == map.constEnd() ? QStringView(text).mid(i, 1) : *rule;
        result.text += piece;
        // Both units of a two-unit piece point back to the same input unit, which keeps source as
        // long as text.
        for (qsizetype k = 0; k < piece.size(); ++k)
            result.source.append(i);
    }
    result.length = result.text.size();
    // Goes on from where the first loop stopped, adding up sizes without building text. When that
    // loop reached the end of the input, nothing is left to do here.
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const auto rule = c < firstWide ? map.constEnd() : map.constFind(c);
        result.length += rule == map.constEnd() ? 1 : rule->size();
    }
    return result;
}

TextConversion::Result TextConversion::keep(const QString& text, qsizetype limit)
{
    // The cut falls at exactly limit units, as no piece can overshoot it here, while length still
    // covers the whole text.
    Result result{limit < 0 ? text : text.left(limit), {}, text.size()};
    for (qsizetype i = 0; i < result.text.size(); ++i)
        result.source.append(i);
    return result;
}

QString TextConversion::characterAt(const QString& text, qsizetype index)
{
    // An index outside the text, and so any index into an empty one, gives an empty string.
    if (index < 0 || index >= text.size())
        return QString();
    // A character outside the BMP is a surrogate pair: show it whole.
    if (text[index].isHighSurrogate() && index + 1 < text.size() &&
        text[index + 1].isLowSurrogate())
        return text.mid(index, 2);
    // An index on the second half of a pair steps back, so both halves show the same character.
    if (text[index].isLowSurrogate() && index > 0 && text[index - 1].isHighSurrogate())
        return text.mid(index - 1, 2);
    return text.mid(index, 1);
}

// Counts the characters up to and including the one at index. A low surrogate that follows a high
// one adds nothing, but a lone one counts. For "a", a pair and "b", the indices 0 to 3 give 1, 2,
// 2, 3. An index past the end gives the number of characters in the text, a negative one 0.
qsizetype TextConversion::positionOf(const QString& text, qsizetype index)
{
    qsizetype position = 0;
    for (qsizetype i = 0; i <= index && i < text.size(); ++i)
        if (!text[i].isLowSurrogate() || i == 0 || !text[i - 1].isHighSurrogate())
            ++position;
    return position;
}

} // namespace kelvaro
