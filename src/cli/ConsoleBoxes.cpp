// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ConsoleBoxes.h"

#include <QTextStream>

namespace kelvaro {

ConsoleBoxes::ConsoleBoxes(QTextStream& err, QString prefix, Lines lines)
    : m_err(err), m_prefix(std::move(prefix)), m_lines(lines)
{
}

QString ConsoleBoxes::line(const QString& title, const QString& text)
{
    const QString shownTitle = title.isEmpty() ? QStringLiteral("kelvaro-send") : title;
    QString shown;
    for (const QChar c : text) {
        if (c == u'\r')
            shown += u' ';
        else if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            // A refused character from standard input must not break the line.
            shown += QStringLiteral("<U+%1>").arg(c.unicode(), 4, 16, QChar(u'0')).toUpper();
        else
            shown += c;
    }
    return shownTitle + QStringLiteral(": ") + shown;
}

qint16 ConsoleBoxes::show(const QString& title, const QString& text, BoxIcon icon,
                          BoxButtons buttons)
{
    Q_UNUSED(icon);
    if (m_lines == Lines::Boxes)
        m_err << m_prefix << line(title, text) << Qt::endl;
    return buttons == BoxButtons::Ok ? kAnswerOk : kAnswerNo;
}

} // namespace kelvaro
