// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/NumberConversion.h"

#include "core/CodedError.h"

#include <cmath>
#include <limits>

namespace kelvaro {

namespace {

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

} // namespace

double leadingNumber(const QString& text)
{
    // Blanks may stand anywhere in the number ("1 2" is 12), so they are
    // dropped while scanning rather than only in front.
    QString number;
    bool seenDigit = false;
    bool seenPoint = false;
    bool seenSign = false;
    for (const QChar c : text) {
        if (isBlank(c))
            continue;
        if (c >= u'0' && c <= u'9') {
            number.append(c);
            seenDigit = true;
        } else if (c == u'.' && !seenPoint) {
            number.append(c);
            seenPoint = true;
        } else if ((c == u'+' || c == u'-') && !seenSign && !seenDigit && !seenPoint) {
            number.append(c);
            seenSign = true;
        } else {
            break;
        }
    }
    if (!seenDigit)
        return 0.0;
    bool ok = false;
    const double value = number.toDouble(&ok);
    // Too many digits for a double: Qt gives an infinity, which must overflow, not become 0.
    return ok || std::isinf(value) ? value : 0.0;
}

qint16 toInt16(const QString& text)
{
    // Round half to even, as the store's numbers always have been.
    const double rounded = std::nearbyint(leadingNumber(text));
    if (!(rounded >= std::numeric_limits<qint16>::min() &&
          rounded <= std::numeric_limits<qint16>::max()))
        throw CodedError(kOverflowErrorCode, "Overflow");
    return static_cast<qint16>(rounded);
}

int storedListPosition(const QString& text, int count, int offset)
{
    int position = -1;
    try {
        position = toInt16(text) - offset;
    } catch (const CodedError&) {
        return -1;
    }
    return position >= 0 && position < count ? position : -1;
}

} // namespace kelvaro
