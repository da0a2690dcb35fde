// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

namespace kelvaro::test {

// The body rows of the first tbl table after the comment line `marker` in
// the manual page at `pagePath`, each split into its cells at `separator`:
// what the page shows, for a test to hold against the table in the code.
// Empty when the page, the marker or the table is missing.
inline QList<QStringList> manTableRows(const QString& pagePath, const QString& marker,
                                       QChar separator)
{
    QFile page(pagePath);
    if (!page.open(QIODevice::ReadOnly))
        return {};
    const QStringList lines = QString::fromUtf8(page.readAll()).split(u'\n');
    qsizetype i = lines.indexOf(marker);
    if (i < 0 || (i = lines.indexOf(QStringLiteral(".TS"), i)) < 0)
        return {};
    while (i < lines.size() && !lines[i].endsWith(u'.'))
        ++i;
    i += 3; // the format's last line, the heading and its rule
    QList<QStringList> rows;
    for (; i < lines.size() && lines[i] != u".TE"; ++i)
        rows.append(lines[i].split(separator));
    return rows;
}

} // namespace kelvaro::test
