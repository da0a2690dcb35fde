// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ConsoleBoxes.h"

#include "core/EscapedText.h"

#include <QTextStream>

namespace kelvaro {

ConsoleBoxes::ConsoleBoxes(QTextStream& err, QString prefix, Lines lines)
    : m_err(err), m_prefix(std::move(prefix)), m_lines(lines)
{
}

QString ConsoleBoxes::line(const QString& title, const QString& text)
{
    const QString shownTitle = title.isEmpty() ? QStringLiteral("kelvaro-send") : title;
    // A box may quote what was refused (a character of the message): no
    // control character of it breaks the line or reaches the terminal.
    return escapedText(shownTitle) + QStringLiteral(": ") +
           escapedText(text, QChar(u'\r')).replace(u'\r', u' ');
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
