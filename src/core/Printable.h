// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace kelvaro {

// A text that came from outside, fit for a log line, standard error or a
// record: each control character (C0, DEL, C1) written as \xHH and a
// backslash as \\, so no value can end a line, move a terminal's cursor
// or pass for the escape of another character.
inline QString printable(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\\')
            out += QStringLiteral("\\\\");
        else if (u < 0x20 || (u >= 0x7F && u <= 0x9F))
            out += QStringLiteral("\\x%1").arg(unsigned(u), 2, 16, QChar(u'0'));
        else
            out += c;
    }
    return out;
}

} // namespace kelvaro
