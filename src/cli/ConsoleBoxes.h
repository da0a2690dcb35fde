// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "boxes/Boxes.h"

#include <QDeadlineTimer>
#include <QString>
#include <chrono>

class QEventLoop;
class QTextStream;

namespace kelvaro {

// Message boxes on a terminal: each box is one line on standard error, its
// title and text with every CR turned into a space and any other control
// character escaped, and is answered at once. The one question a send call asks, whether to close a
// port that another program holds, is answered "yes, try again" every half second for as long as
// the caller allows, and "no" after that.
class ConsoleBoxes : public Boxes
{
public:
    // Whether a box is a line of its own; the busy port's retry is said
    // either way.
    enum class Lines { Boxes, RetryOnly };

    // Each line starts with the prefix (for a dry run).
    explicit ConsoleBoxes(QTextStream& err, QString prefix = QString(), Lines lines = Lines::Boxes);

    qint16 show(const QString& title, const QString& text, BoxIcon icon,
                BoxButtons buttons) override;

    // How long a busy port is retried; zero answers the question "no" at once.
    void setPortWait(std::chrono::milliseconds total) { m_portWait = total; }
    // Ends a wait for the port now and answers "no" from here on.
    void stopWaiting();

    // One line as shown on standard error, without the prefix.
    static QString line(const QString& title, const QString& text);

private:
    qint16 answerPortQuestion(bool first);

    QTextStream& m_err;
    QString m_prefix;
    Lines m_lines;
    QString m_lastQuestion; // title and text of the last question asked
    std::chrono::milliseconds m_portWait{0};
    QDeadlineTimer m_portDeadline;
    bool m_portAsked = false;
    bool m_stopped = false;
    QEventLoop* m_waiting = nullptr;
};

} // namespace kelvaro
