// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace kelvaro {

// What a send call shows in the connection window and asks of it.
class CallView
{
public:
    virtual ~CallView() = default;

    virtual void setStatusText(const QString& text) = 0;
    // Status-bar panels 1 to 6.
    virtual void setPanelText(int panel, const QString& text) = 0;
    virtual void setPanelEnabled(int panel, bool enabled) = 0;
    virtual void repaint() = 0;
    // Closes the connection window. It must not be deleted before the
    // start button's click handler has returned (use deleteLater).
    virtual void closeWindow() = 0;
    // Shows the main window again, not modal. Called after closeWindow().
    virtual void showMainWindow() = 0;
};

} // namespace kelvaro
