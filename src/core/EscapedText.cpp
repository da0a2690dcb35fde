// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/EscapedText.h"

namespace kelvaro {

namespace {

bool isControl(char16_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

} // namespace

QString escapedText(QStringView text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\\') {
            escaped += QStringLiteral("\\\\");
        } else if (isControl(u)) {
            escaped += QStringLiteral("\\x");
            escaped += QLatin1Char(kHex[(u >> 4) & 0xF]);
            escaped += QLatin1Char(kHex[u & 0xF]);
        } else {
            escaped += c;
        }
    }
    return escaped;
}

} // namespace kelvaro
