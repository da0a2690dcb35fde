// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/StatusPanels.h"
#include "ui/StatusBar.h"

namespace kelvaro {

// StatusPanels on a window's StatusBar.
class StatusBarPanels : public StatusPanels
{
public:
    explicit StatusBarPanels(StatusBar& bar) : m_bar(bar) {}
    // The panel number is passed on unchanged, so the bar must count from 1 as StatusPanels does.
    void setPanelText(int panel, const QString& text) override { m_bar.setPanelText(panel, text); }
    void setPanelEnabled(int panel, bool enabled) override
    {
        m_bar.setPanelEnabled(panel, enabled);
    }

private:
    // Not owned: the bar must outlive this object.
    StatusBar& m_bar;
};

} // namespace kelvaro
