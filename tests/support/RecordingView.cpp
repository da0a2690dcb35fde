// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/RecordingView.h"

namespace kelvaro::test {

// Turns each view request into journal text, keeping status and panel values beside it for the
// getters; touched() counts requests made once a close has completed.
void RecordingView::touched()
{
    if (m_closes > 0)
        ++m_afterClose;
}

void RecordingView::setStatusText(const QString& text)
{
    touched();
    m_statusTexts.append(text);
    m_journal.append(QStringLiteral("status:") + text);
}

void RecordingView::setPanelText(int panel, const QString& text)
{
    touched();
    m_panelText[panel] = text;
    m_panelHistory[panel].append(text);
    m_journal.append(QStringLiteral("panel%1:%2").arg(panel).arg(text));
}

void RecordingView::setPanelEnabled(int panel, bool enabled)
{
    touched();
    m_panelEnabled[panel] = enabled;
    m_journal.append(QStringLiteral("enabled%1:%2").arg(panel).arg(enabled ? 1 : 0));
}

void RecordingView::repaint()
{
    touched();
    m_journal.append(QStringLiteral("repaint"));
}

void RecordingView::closeWindow()
{
    touched();
    // The action runs before the count rises, so on a first close the requests it makes are not
    // taken as late, and its entries stand ahead of "close" in the journal.
    if (m_onClose)
        m_onClose();
    ++m_closes;
    m_journal.append(QStringLiteral("close"));
}

void RecordingView::showMainWindow()
{
    ++m_mainShown;
    m_journal.append(QStringLiteral("main"));
}

} // namespace kelvaro::test
