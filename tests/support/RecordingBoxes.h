// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "boxes/Boxes.h"

#include <QList>
#include <QString>

namespace kelvaro::test {

// Answers boxes from a queue (OK / the first queued answer for questions)
// and records every box shown.
class RecordingBoxes : public Boxes
{
public:
    struct Shown
    {
        QString title;
        QString text;
        BoxIcon icon;
        BoxButtons buttons;
    };

    qint16 show(const QString& title, const QString& text, BoxIcon icon,
                BoxButtons buttons) override;

    // Answer of the next Yes/No box; without one queued a question gets Yes.
    void queueAnswer(qint16 answer) { m_answers.append(answer); }
    const QList<Shown>& shown() const { return m_shown; }
    QStringList texts() const;
    QStringList titles() const;
    void clear()
    {
        m_shown.clear();
        m_answers.clear();
    }

private:
    QList<Shown> m_shown;
    QList<qint16> m_answers;
};

} // namespace kelvaro::test
