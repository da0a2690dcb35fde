// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/RecordingBoxes.h"

namespace kelvaro::test {

// Stands in for real message boxes: each show() is logged and then answered at once, so a test
// never waits for a user.
qint16 RecordingBoxes::show(const QString& title, const QString& text, BoxIcon icon,
                            BoxButtons buttons)
{
    m_shown.append({title, text, icon, buttons});
    // An Ok box takes nothing from the queue, so queued answers go to question boxes only.
    if (buttons == BoxButtons::Ok)
        return kAnswerOk;
    return m_answers.isEmpty() ? kAnswerYes : m_answers.takeFirst();
}

QStringList RecordingBoxes::texts() const
{
    QStringList result;
    for (const auto& box : m_shown)
        result.append(box.text);
    return result;
}

QStringList RecordingBoxes::titles() const
{
    QStringList result;
    for (const auto& box : m_shown)
        result.append(box.title);
    return result;
}

} // namespace kelvaro::test
