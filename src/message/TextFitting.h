// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace kelvaro {

// Makes a converted text one the pager takes, instead of refusing it: a
// character without a code takes the nearest one that has a code, or is
// dropped; spaces are joined and trimmed; a text longer than a page keeps
// its beginning, never splitting a kana from its ゛ or ゜. What was done is
// kept, so a record can say why a page reads as it does.
class TextFitting
{
public:
    // One row of the nearest-character table: each character of `from`
    // becomes `to`.
    struct Row
    {
        QStringView what; // how the man page names the row
        QStringView from;
        QChar to;
    };
    static const QList<Row>& table();

    struct Result
    {
        QString text; // the page; empty when nothing was left
        // Characters (code points) of the converted text and of the page.
        qsizetype before = 0;
        qsizetype after = 0;
        // Each character replaced or dropped, once, in the order met, as it
        // stood (show it through name()); only those of the part the page
        // was made from.
        QStringList replaced;
        QStringList dropped;
        // Characters of the converted text after the last one the page
        // holds, when the page was cut.
        qsizetype cut = 0;
        bool changed = false; // the page differs from the converted text

        bool nothingLeft() const { return text.isEmpty(); }
        // "fitted: 36 -> 19 characters, replaced "[", "]", cut 17 at the end"
        QString summary() const;
        // The same without "fitted: ", for a record that names it already.
        QString detail() const;
        // before, after, replaced, dropped and cut, for a JSON record.
        QJsonObject toJson() const;
    };
    // `converted` is the text after the conversion; a character of the
    // code table is always kept.
    static Result fit(QStringView converted);

    // A character as a record names it: itself when it can be printed,
    // else its code point (U+0000), so no control character reaches a log
    // line or a JSON value.
    static QString name(QStringView character);
    // The code point of the text's first character as "U+XXXX" (a pair is
    // one character; a lone surrogate keeps its own value); "" for "".
    static QString codePoint(QStringView character);
};

} // namespace kelvaro
