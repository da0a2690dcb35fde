// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/EscapedText.h"

namespace kelvaro {

namespace {

// Both public overloads run the same loop, withEscapes, which works on one UTF-16 unit at a time;
// they differ only in the character it lets through.
bool isControl(char16_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

QString withEscapes(QStringView text, char16_t kept)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Zero means that nothing is kept; without the second test a NUL in the text would match
        // it and go out raw.
        if (u == kept && kept != 0) {
            escaped += c;
        } else if (u == u'\\') {
            escaped += QStringLiteral("\\\\");
        } else if (isControl(u)) {
            escaped += QStringLiteral("\\x");
            // High digit first: 0x1B gives 1, then B.
            escaped += QLatin1Char(kHex[(u >> 4) & 0xF]);
            escaped += QLatin1Char(kHex[u & 0xF]);
        } else {
            escaped += c;
        }
    }
    return escaped;
}

} // namespace

QString escapedText(QStringView text)
{
    return withEscapes(text, 0);
}

QString escapedText(QStringView text, QChar lineBreak)
{
    return withEscapes(text, lineBreak.unicode());
}

} // namespace kelvaro
