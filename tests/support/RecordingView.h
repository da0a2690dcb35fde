// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "call/CallView.h"

#include <QMap>
#include <QStringList>
#include <functional>

namespace kelvaro::test {

// Records what a send call shows. journal() holds every request in order
// ("status:…", "panel4:…", "enabled3:1", "repaint", "close", "main");
// boxes can be journalled into the same list through note().
class RecordingView : public CallView
{
public:
    void setStatusText(const QString& text) override;
    void setPanelText(int panel, const QString& text) override;
    void setPanelEnabled(int panel, bool enabled) override;
    void repaint() override;
    void closeWindow() override;
    void showMainWindow() override;

    void note(const QString& entry) { m_journal.append(entry); }
    // Runs when the window is asked to close (to look at the port, timers).
    void setOnClose(std::function<void()> action) { m_onClose = std::move(action); }

    const QStringList& journal() const { return m_journal; }
    const QStringList& statusTexts() const { return m_statusTexts; }
    QString panelText(int panel) const { return m_panelText.value(panel); }
    QStringList panelTexts(int panel) const { return m_panelHistory.value(panel); }
    bool panelEnabled(int panel) const { return m_panelEnabled.value(panel, false); }
    int closeCount() const { return m_closes; }
    int mainShownCount() const { return m_mainShown; }
    // Requests that came after closeWindow() other than showMainWindow().
    int touchedAfterClose() const { return m_afterClose; }

private:
    void touched();

    QStringList m_journal;
    QStringList m_statusTexts;
    QMap<int, QString> m_panelText;
    QMap<int, QStringList> m_panelHistory;
    QMap<int, bool> m_panelEnabled;
    int m_closes = 0;
    int m_mainShown = 0;
    int m_afterClose = 0;
    std::function<void()> m_onClose;
};

} // namespace kelvaro::test
