// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace kelvaro {

// The two things the windows' logic does to a status bar, on one panel
// numbered from 1; a fake of it lets the logic run without widgets.
class StatusPanels
{
public:
    virtual ~StatusPanels() = default;
    virtual void setPanelText(int panel, const QString& text) = 0;
    virtual void setPanelEnabled(int panel, bool enabled) = 0;
};

} // namespace kelvaro
