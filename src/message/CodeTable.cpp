// SPDX-License-Identifier: GPL-3.0-or-later
#include "message/CodeTable.h"

#include <bitset>

namespace kelvaro {

// Holds the characters that can be keyed, in an order that is itself the code, and answers whether
// a character is among them. hasCode() builds its bit table from codeTable(), so a changed row
// reaches it by itself, while the strings of paletteSet() are separate literals that have to be
// kept in step by hand. The tables are function-local statics, built on first use and handed out
// by reference.
const std::array<QString, 11>& codeTable()
{
    static const std::array<QString, 11> table = {
        QStringLiteral("１２３４５６７８９０"),     QStringLiteral("アイウエオＡＢＣＤＥ"),
        QStringLiteral("カキクケコＦＧＨＩＪ"),     QStringLiteral("サシスセソＫＬＭＮＯ"),
        QStringLiteral("タチツテトＰＱＲＳＴ"),     QStringLiteral("ナニヌネノＵＶＷＸＹ"),
        QStringLiteral("ハヒフヘホＺ：’、。"),      QStringLiteral("マミムメモ＊／＋－＝"),
        QStringLiteral("ヤ（ユ）ヨ＃￥．％＄"),     QStringLiteral("ラリルレロ！？＿＜＞"),
        QStringLiteral("ワヲン゛゜＠＆＾；\u3000"),
    };
    return table;
}

bool hasCode(QChar c)
{
    // A flat table, as every character of a long text is looked up.
    static const std::bitset<0x10000> coded = [] {
        // One bit for each possible UTF-16 unit, so test() can never be out of range.
        std::bitset<0x10000> table;
        for (const QString& row : codeTable())
            for (const QChar member : row)
                table.set(member.unicode());
        return table;
    }();
    return coded.test(c.unicode());
}

const QString& paletteSet(PaletteSet set)
{
    static const QString katakana =
        QStringLiteral("アイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤ（"
                       "ユ）ヨラリルレロワヲン゛゜");
    static const QString letters =
        QStringLiteral("ＡＢＣＤＥＦＧＨＩＪＫＬＭＮＯＰＱＲＳＴＵＶＷＸＹＺ：’、。＊／＋－＝＃￥．"
                       "％＄！？＿＜＞＠＆＾；\u3000");
    // Ten digits and 40 full-width spaces fill the set up to its 50 characters.
    static const QString digits =
        QStringLiteral("１２３４５６７８９０") + QString(40, QChar(0x3000));
    switch (set) {
    case PaletteSet::Katakana:
        return katakana;
    case PaletteSet::LettersAndSymbols:
        return letters;
    case PaletteSet::Digits:
        break;
    }
    return digits;
}

} // namespace kelvaro
