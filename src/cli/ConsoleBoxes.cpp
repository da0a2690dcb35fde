// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ConsoleBoxes.h"

#include "core/EscapedText.h"

#include <QEventLoop>
#include <QTextStream>
#include <QTimer>

namespace kelvaro {

namespace {

using std::chrono::milliseconds;

constexpr milliseconds kPortRetry{500};

} // namespace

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
    // The same question again and again while the port stays busy is said once.
    const QString asked = title + u'\n' + text;
    const bool repeated = buttons == BoxButtons::YesNo && m_lastQuestion == asked;
    m_lastQuestion = buttons == BoxButtons::YesNo ? asked : QString();
    if (!repeated && m_lines == Lines::Boxes)
        m_err << m_prefix << line(title, text) << Qt::endl;
    if (buttons == BoxButtons::Ok)
        return kAnswerOk;
    return answerPortQuestion(!m_portAsked);
}

qint16 ConsoleBoxes::answerPortQuestion(bool first)
{
    if (first) {
        m_portAsked = true;
        m_portDeadline = QDeadlineTimer(m_portWait, Qt::PreciseTimer);
        if (m_portWait > milliseconds::zero() && !m_stopped)
            m_err << m_prefix
                  << QStringLiteral("kelvaro-send: the port is busy; trying again every %1 s "
                                    "for up to %2 s")
                         .arg(kPortRetry.count() / 1000.0)
                         .arg(m_portWait.count() / 1000.0)
                  << Qt::endl;
    }
    if (m_stopped || m_portDeadline.hasExpired())
        return kAnswerNo;

    // Sleep in the event loop, so a signal still gets through.
    QEventLoop loop;
    QTimer retry;
    retry.setSingleShot(true);
    retry.setTimerType(Qt::PreciseTimer);
    QObject::connect(&retry, &QTimer::timeout, &loop, &QEventLoop::quit);
    retry.start(std::min(kPortRetry, milliseconds(m_portDeadline.remainingTime())));
    m_waiting = &loop;
    loop.exec();
    m_waiting = nullptr;
    return m_stopped ? kAnswerNo : kAnswerYes;
}

void ConsoleBoxes::stopWaiting()
{
    m_stopped = true;
    if (m_waiting)
        m_waiting->quit();
}

} // namespace kelvaro
