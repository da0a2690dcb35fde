// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

class QIODevice;

namespace kelvaro {

// Where the message text comes from: the words of the command line, or
// standard input.
class MessageInput
{
public:
    // What is kept of standard input: far more than a page can take, and
    // no more, however much comes.
    static constexpr qsizetype kKeptBytes = 64 * 1024;

    struct Text
    {
        QString text;
        bool cut = false; // the input was longer than kKeptBytes
    };

    // The words joined by one space.
    static QString fromWords(const QStringList& words);
    // The input read to its end, its first kKeptBytes kept, as UTF-8, with
    // one trailing line break (LF or CR LF) removed. Nothing when the bytes
    // kept are not UTF-8.
    static std::optional<Text> fromInput(QIODevice& input);
    static std::optional<Text> fromInput(const QByteArray& bytes);
};

} // namespace kelvaro
