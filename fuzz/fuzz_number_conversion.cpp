// SPDX-License-Identifier: GPL-3.0-or-later
// The stored numbers and the text order against plain references: the
// leading number read as the C library reads the same characters, rounded
// halves to even, and the text order as a comparison of UTF-16 units.
#include "FuzzCheck.h"
#include "core/CodedError.h"
#include "settings/NumberConversion.h"
#include "settings/TextOrder.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace kelvaro;
using kelvaro::fuzz::check;

namespace {

// Characters a stored number is made of, and some that end one.
const QString kLetters = QStringLiteral("0123456789.+- \t\r\n0123456789e,x１\u00a0");

QString textOf(const uint8_t* data, size_t size)
{
    QString text;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] < kLetters.size())
            text += kLetters[data[i]];
        else if (data[i] == 0xff && i + 2 < size) {
            text += QChar(char16_t(data[i + 1] | (data[i + 2] << 8)));
            i += 2;
        } else {
            text += u'9';
        }
    }
    return text;
}

// The number at the start: blanks dropped, a sign before anything else,
// digits and one point, up to the first other character.
double referenceNumber(const QString& text)
{
    std::string number;
    bool digit = false, point = false, sign = false;
    for (QChar c : text) {
        if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n')
            continue;
        if (c >= u'0' && c <= u'9') {
            digit = true;
        } else if (c == u'.' && !point) {
            point = true;
        } else if ((c == u'+' || c == u'-') && !sign && !digit && !point) {
            sign = true;
        } else {
            break;
        }
        number += char(c.unicode());
    }
    if (!digit)
        return 0.0;
    return std::strtod(number.c_str(), nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first two bytes split the rest into two texts for the order; the
    // first text may be long, past what a double holds.
    if (size < 2)
        return 0;
    const size_t cut = std::min<size_t>(size_t(data[0] | (data[1] << 8)), size - 2);
    const QString a = textOf(data + 2, cut);
    const QString b = textOf(data + 2 + cut, size - 2 - cut);

    // Compared as the readers use it, rounded: a number too small for a
    // double may come back as 0 or as its nearest subnormal.
    std::fesetround(FE_TONEAREST);
    const double expected = referenceNumber(a);
    const double rounded = std::nearbyint(expected);
    const double got = leadingNumber(a);
    check(std::nearbyint(got) == rounded,
          QStringLiteral("leadingNumber(%1) = %2, not %3").arg(a).arg(got).arg(expected));

    const bool fits = rounded >= -32768.0 && rounded <= 32767.0;
    try {
        const qint16 value = toInt16(a);
        check(fits && value == rounded,
              QStringLiteral("toInt16(%1) = %2, expected %3").arg(a).arg(value).arg(rounded));
    } catch (const CodedError& error) {
        check(!fits && error.code() == kOverflowErrorCode,
              QStringLiteral("toInt16(%1) raised %2").arg(a).arg(error.code()));
    }

    const auto units = [](const QString& s) {
        return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), size_t(s.size()));
    };
    const std::u16string ua = units(a);
    const std::u16string ub = units(b);
    const bool before = std::lexicographical_compare(ua.begin(), ua.end(), ub.begin(), ub.end());
    const bool after = std::lexicographical_compare(ub.begin(), ub.end(), ua.begin(), ua.end());
    check(textBefore(a, b) == before, QStringLiteral("textBefore(%1, %2)").arg(a, b));
    check(textAfter(a, b) == after, QStringLiteral("textAfter(%1, %2)").arg(a, b));
    check(!textBefore(a, a) && !textAfter(a, a), QStringLiteral("a text before itself"));
    return 0;
}
