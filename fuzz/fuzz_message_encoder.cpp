// SPDX-License-Identifier: GPL-3.0-or-later
// The encoder against its own rules: a text it accepts decodes back from
// its dial strings to the same text; one it refuses leaves the last
// results alone and names the reason, or the first bad character.
#include "FuzzCheck.h"
#include "message/MessageEncoder.h"

#include <QStringList>
#include <cstdint>

using namespace kelvaro;
using kelvaro::fuzz::check;

namespace {

// The code table as the message centre reads it: the numeric row, then
// character rows 1 to 10 (written "1".."9", "0").
const QStringList kRows = {
    QStringLiteral("１２３４５６７８９０"),     QStringLiteral("アイウエオＡＢＣＤＥ"),
    QStringLiteral("カキクケコＦＧＨＩＪ"),     QStringLiteral("サシスセソＫＬＭＮＯ"),
    QStringLiteral("タチツテトＰＱＲＳＴ"),     QStringLiteral("ナニヌネノＵＶＷＸＹ"),
    QStringLiteral("ハヒフヘホＺ：’、。"),      QStringLiteral("マミムメモ＊／＋－＝"),
    QStringLiteral("ヤ（ユ）ヨ＃￥．％＄"),     QStringLiteral("ラリルレロ！？＿＜＞"),
    QStringLiteral("ワヲン゛゜＠＆＾；\u3000"),
};

// Table characters and their near misses: half-width forms, hiragana,
// small letters, the minus sign, controls, a lone surrogate.
QString alphabet()
{
    QString a = kRows.join(QString());
    a += QStringLiteral("1Aaｱあａ”\t\r\n\u2212\uff5e\u3001");
    a += QChar(0xD800);
    a += QChar(0);
    return a;
}

// Bytes 0 to 124 pick a letter from the alphabet: 110 from the table, then 15 more. A higher byte
// takes the next two as one UTF-16 unit, low byte first, so 7D 42 30 gives U+3042, あ. With fewer
// than two bytes left it adds nothing, and the loop goes on with the next byte.
QString textOf(const uint8_t* data, size_t size)
{
    static const QString letters = alphabet();
    QString text;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] < letters.size()) {
            text += letters[data[i]];
        } else if (i + 2 < size) {
            // Any UTF-16 unit at all.
            text += QChar(char16_t(data[i + 1] | (data[i + 2] << 8)));
            i += 2;
        }
    }
    return text;
}

bool inTable(QChar c)
{
    for (const QString& row : kRows)
        if (row.contains(c))
            return true;
    return false;
}

// The refused character stands in the message itself, so comparing the whole message also checks
// which character the encoder stopped at.
QString badText(QChar c)
{
    return QStringLiteral("「　") + c +
           QStringLiteral("　」はショートメッセージとして適切な文字ではありません．\r\r"
                          "・　文字はすべて全角文字で入力してください．\r"
                          "・　ひらがなは使えません．\r"
                          "・　英文字は大文字を使用してください．");
}

// Reads the dial strings back into the text the message centre shows.
QString decode(const MessageResults& r)
{
    const QString full = QString::fromLatin1(kEndMessageFull);
    const QString ok = QString::fromLatin1(kEndMessageOk);
    bool numeric = r.MessageMode == QStringLiteral("NUM");
    check(numeric || r.MessageMode == QStringLiteral("CHR"),
          QStringLiteral("mode ") + r.MessageMode);
    QString text;
    // Runs begin at element 1. For アイ１ the elements from there on are "1112#", "3", "2", "1#" and
    // the OK marker: a character run, a switch to numbers, a numeric run and the end.
    int i = 1;
    for (;;) {
        check(i < MessageResults::kCodeCount, QStringLiteral("no end marker"));
        QString run = r.MessageCodes[size_t(i)];
        check(!run.isEmpty() && run != full && run != ok, QStringLiteral("empty run at %1").arg(i));
        const bool closed = run.endsWith(u'#');
        if (closed)
            run.chop(1);
        check(!run.isEmpty(), QStringLiteral("a run of no codes at %1").arg(i));
        for (QChar c : run)
            check(c >= u'0' && c <= u'9', QStringLiteral("not a digit in ") + run);
        // Two digits make one character, so with an odd run run[k + 1] would fall past its end.
        check(numeric || run.size() % 2 == 0, QStringLiteral("odd character run ") + run);
        for (qsizetype k = 0; k < run.size(); k += numeric ? 1 : 2) {
            // "1" to "9" are columns 0 to 8 and "0" is column 9. In a pair the first digit picks
            // the row, plus one to step over the numeric row: "21" is kRows[2][0], カ, and "01" is
            // kRows[10][0], ワ.
            const auto digit = [](QChar c) { return c == u'0' ? 9 : c.unicode() - u'1'; };
            if (numeric)
                text += kRows[0][digit(run[k])];
            else
                text += kRows[digit(run[k]) + 1][digit(run[k + 1])];
        }
        const QString& next = r.MessageCodes[size_t(i + 1)];
        if (next == full || next == ok) {
            // A last run closed by # must go with the OK marker, an open one with the full marker,
            // which may only follow 20 characters.
            check(closed == (next == ok), QStringLiteral("last run and marker disagree"));
            check(next == ok || text.size() == 20, QStringLiteral("full marker, short text"));
            // Codes of an earlier message must not remain: アイ１ ends at element 5, so when １ is
            // encoded after it and ends at element 2, elements 3 to 5 must be empty again.
            for (int k = i + 2; k < MessageResults::kCodeCount; ++k)
                check(r.MessageCodes[size_t(k)].isEmpty(), QStringLiteral("after the marker"));
            return text;
        }
        check(closed, QStringLiteral("open run before a switch at %1").arg(i));
        check(next == QStringLiteral("3"), QStringLiteral("no switch after a run"));
        const QString& mode = r.MessageCodes[size_t(i + 2)];
        // The digit names the mode switched to: "1" for characters, "2" for numbers.
        check(mode == (numeric ? QStringLiteral("1") : QStringLiteral("2")),
              QStringLiteral("switch to the same mode"));
        numeric = !numeric;
        i += 3;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = textOf(data, size);
    MessageResults r;
    // A known message goes in first so that r holds results; a refusal that cleared or overwrote
    // them would then show.
    EncodeMessage(QStringLiteral("アイ１"), r);
    const MessageResults before = r;
    EncodeMessage(text, r);

    QString reason;
    // The length is tested before the characters, so 21 units with a bad one among them must be
    // refused for the length.
    if (text.size() > 20)
        reason = QStringLiteral("文字数が２０文字をオーバーしています．");
    else if (text.isEmpty())
        reason = QStringLiteral("ショートメッセージを指定してください．");
    else
        for (QChar c : text)
            if (!inTable(c)) {
                reason = badText(c);
                break;
            }

    if (!reason.isEmpty()) {
        check(r.MessageCheckResult == reason, QStringLiteral("refused as ") + r.MessageCheckResult);
        // MessageCheckResult is left out of this comparison, because a refusal writes its reason
        // there.
        check(r.MessageMode == before.MessageMode && r.MessageCodes == before.MessageCodes,
              QStringLiteral("a refused text changed the results"));
        return 0;
    }
    check(r.MessageCheckResult == QStringLiteral("Nothing"),
          QStringLiteral("accepted text refused: ") + r.MessageCheckResult);
    check(r.MessageMode ==
              (kRows[0].contains(text[0]) ? QStringLiteral("NUM") : QStringLiteral("CHR")),
          QStringLiteral("mode of the first character"));
    check(r.MessageCodes[0].isEmpty(), QStringLiteral("element 0 written"));
    check(decode(r) == text, QStringLiteral("decodes to another text"));
    return 0;
}
