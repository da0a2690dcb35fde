// SPDX-License-Identifier: GPL-3.0-or-later
#include "message/MessageEncoder.h"

#include "message/CodeTable.h"

#include <vector>

namespace kelvaro {

namespace {

// Checks a short message and builds its dial strings in two passes. EncodeMessage() first has
// lookUp() turn each character into a CharRecord, and only when all of them have a code does it
// touch the mode and the codes. The second pass joins neighbouring records of the same kind into
// one string and puts a mode change between runs. Positions in codeTable() are the codes, so
// reordering a row changes what is dialled.
struct CharRecord
{
    QString kind; // "NUM" or "CHR"
    QString code; // one digit (NUM) or two digits (CHR)
};

// Takes 1 to 10; 10 becomes "0".
QChar lastDigit(int n)
{
    return QChar(u'0' + n % 10);
}

// Exact code-point lookup: U+FF0D is in the table, U+2212 is not.
bool lookUp(QChar c, CharRecord& record)
{
    const auto& table = codeTable();
    const int column = table[0].indexOf(c);
    if (column >= 0) {
        record = {QStringLiteral("NUM"), QString(lastDigit(column + 1))};
        return true;
    }
    for (int row = 1; row <= 10; ++row) {
        const int col = table[row].indexOf(c);
        if (col >= 0) {
            // カ is at row 2, col 0 and gives "21"; the full-width space, at row 10, col 9, gives
            // "00".
            record = {QStringLiteral("CHR"), QString(lastDigit(row)) + lastDigit(col + 1)};
            return true;
        }
    }
    return false;
}

} // namespace

QString badCharacterText(QChar c)
{
    const QChar cr(u'\r');
    return QStringLiteral("「　") + c +
           QStringLiteral("　」はショートメッセージとして適切な文字ではありません．") + cr + cr +
           QStringLiteral("・　文字はすべて全角文字で入力してください．") + cr +
           QStringLiteral("・　ひらがなは使えません．") + cr +
           QStringLiteral("・　英文字は大文字を使用してください．");
}

void EncodeMessage(const QString& messageText, MessageResults& results)
{
    results.MessageCheckResult = QStringLiteral("Nothing");
    const int n = int(messageText.size());
    // Length first: an over-long text is over-long whatever it holds.
    if (n > kMaxMessageLength) {
        results.MessageCheckResult = QStringLiteral("文字数が２０文字をオーバーしています．");
        return;
    }
    if (n == 0) {
        results.MessageCheckResult = QStringLiteral("ショートメッセージを指定してください．");
        return;
    }

    std::vector<CharRecord> records(n);
    for (int p = 0; p < n; ++p) {
        if (!lookUp(messageText.at(p), records[p])) {
            results.MessageCheckResult = badCharacterText(messageText.at(p));
            return;
        }
    }

    auto& codes = results.MessageCodes;
    // A shorter message would otherwise leave strings of the previous one behind its end mark.
    for (int i = 1; i < MessageResults::kCodeCount; ++i)
        codes[i].clear();
    results.MessageMode = records.front().kind;

    int i = 1;
    QString previousKind;
    for (const CharRecord& record : records) {
        // "１ア" gives "1#", "3", "1", "11#" and the end mark in codes 1 to 5, with the mode "NUM"
        // from the first character.
        if (!previousKind.isEmpty() && previousKind != record.kind) {
            // A change of kind: close the run, then "3" and the new mode.
            codes[i].append(u'#');
            codes[i + 1] = QStringLiteral("3");
            codes[i + 2] = record.kind == u"NUM" ? QStringLiteral("2") : QStringLiteral("1");
            i += 3;
        }
        codes[i].append(record.code);
        previousKind = record.kind;
    }

    // A full message ends without a closing "#". Even 20 characters that change kind each time
    // fit: 19 changes bring i to 58, and the end mark goes to 59, below kCodeCount.
    if (n == kMaxMessageLength) {
        codes[i + 1] = QString::fromLatin1(kEndMessageFull);
    } else {
        codes[i].append(u'#');
        codes[i + 1] = QString::fromLatin1(kEndMessageOk);
    }
}

} // namespace kelvaro
