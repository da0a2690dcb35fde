// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <QStringView>

namespace kelvaro {

// Turns the text a script writes into the characters of the code table:
// ASCII and full-width small letters to full-width capitals, digits, space
// and symbols to their full-width forms, half-width and small kana to
// full-size katakana, hiragana to katakana, a voiced or semi-voiced kana to
// its base followed by ゛ or ゜. A character without a rule is kept as it
// is, so the message check refuses it.
class TextConversion
{
public:
    // One row of the table: each character of `from` becomes the piece of
    // `to` at the same place; a piece is one or two characters, the same
    // for the whole row.
    struct Row
    {
        QStringView what; // how the man page names the row
        QStringView from;
        QStringView to;
    };
    static const QList<Row>& table();

    struct Result
    {
        QString text;
        // For each UTF-16 unit of text: the index of the unit of the input
        // it came from, so a refusal can point at what the user wrote.
        QList<qsizetype> source;
        // UTF-16 units of the whole text converted; more than text holds
        // when the conversion stopped at its limit.
        qsizetype length = 0;
    };
    // With a limit, the conversion stops once the text holds at least
    // that many units (a piece is never split, so it may hold one more):
    // past it the rest is only counted, so a long text costs no more than
    // a look at each character.
    static Result convert(const QString& text, qsizetype limit = -1);
    // The text unchanged (no conversion), with the same bookkeeping.
    static Result keep(const QString& text, qsizetype limit = -1);

    // The character of the text that starts at the given UTF-16 index,
    // and its 1-based position counted in characters.
    static QString characterAt(const QString& text, qsizetype index);
    static qsizetype positionOf(const QString& text, qsizetype index);
};

} // namespace kelvaro
