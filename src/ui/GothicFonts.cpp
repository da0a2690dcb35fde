// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/GothicFonts.h"

#include <QFontDatabase>
#include <QStringList>

namespace kelvaro {

namespace {

const QString kGothic = QStringLiteral("ＭＳ ゴシック");
const QString kPGothic = QStringLiteral("ＭＳ Ｐゴシック");

const QStringList& standIns(const QString& family)
{
    static const QStringList gothic{QStringLiteral("IPAGothic"),
                                    QStringLiteral("Noto Sans Mono CJK JP"),
                                    QStringLiteral("Noto Sans CJK JP")};
    static const QStringList pGothic{QStringLiteral("IPAPGothic"),
                                     QStringLiteral("Noto Sans CJK JP")};
    return family == kGothic ? gothic : pGothic;
}

void addSubstitutes(const QString& family)
{
    const QStringList known = QFont::substitutes(family);
    for (const QString& substitute : standIns(family)) {
        if (!known.contains(substitute))
            QFont::insertSubstitution(family, substitute);
    }
}

// Looked up once: the fonts do not change while the program runs. The list
// of families, not hasFamily(): that asks fontconfig about a name it does
// not know.
QString installedFamily(const QString& family)
{
    const QStringList installed = QFontDatabase::families();
    if (installed.contains(family))
        return family;
    for (const QString& standIn : standIns(family)) {
        if (installed.contains(standIn))
            return standIn;
    }
    // None of them: Qt's own search, through the substitutes.
    return family;
}

QFont font(const QString& installed, qreal pointSize)
{
    registerGothicFonts();
    QFont result(installed);
    result.setPointSizeF(pointSize);
    return result;
}

} // namespace

void registerGothicFonts()
{
    addSubstitutes(kGothic);
    addSubstitutes(kPGothic);
}

QFont gothicFont(qreal pointSize)
{
    static const QString installed = installedFamily(kGothic);
    return font(installed, pointSize);
}

QFont pGothicFont(qreal pointSize)
{
    static const QString installed = installedFamily(kPGothic);
    return font(installed, pointSize);
}

} // namespace kelvaro
