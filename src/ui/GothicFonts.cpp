// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/GothicFonts.h"

#include <QStringList>

namespace kelvaro {

namespace {

const QString kGothic = QStringLiteral("ＭＳ ゴシック");
const QString kPGothic = QStringLiteral("ＭＳ Ｐゴシック");

void addSubstitutes(const QString& family, const QStringList& substitutes)
{
    const QStringList known = QFont::substitutes(family);
    for (const QString& substitute : substitutes) {
        if (!known.contains(substitute))
            QFont::insertSubstitution(family, substitute);
    }
}

QFont font(const QString& family, qreal pointSize)
{
    registerGothicFonts();
    QFont result(family);
    result.setPointSizeF(pointSize);
    return result;
}

} // namespace

void registerGothicFonts()
{
    addSubstitutes(kGothic, {QStringLiteral("IPAGothic"), QStringLiteral("Noto Sans CJK JP")});
    addSubstitutes(kPGothic, {QStringLiteral("IPAPGothic"), QStringLiteral("Noto Sans CJK JP")});
}

QFont gothicFont(qreal pointSize)
{
    return font(kGothic, pointSize);
}

QFont pGothicFont(qreal pointSize)
{
    return font(kPGothic, pointSize);
}

} // namespace kelvaro
