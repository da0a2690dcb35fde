// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/TextOrder.h"

namespace kelvaro {

bool textBefore(const QString& a, const QString& b)
{
    // QString::compare with case sensitivity compares code units, no locale.
    return QString::compare(a, b, Qt::CaseSensitive) < 0;
}

bool textAfter(const QString& a, const QString& b)
{
    return QString::compare(a, b, Qt::CaseSensitive) > 0;
}

} // namespace kelvaro
