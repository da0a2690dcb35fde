// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace kelvaro {

// Where the message text comes from: the words of the command line, or
// everything on standard input.
class MessageInput
{
public:
    // The words joined by one space.
    static QString fromWords(const QStringList& words);
    // Standard input read to its end, as UTF-8, with one trailing line
    // break (LF or CR LF) removed. Nothing when the bytes are not UTF-8.
    static std::optional<QString> fromInput(const QByteArray& bytes);
};

} // namespace kelvaro
