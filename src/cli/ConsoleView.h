// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "call/CallView.h"

class QTextStream;

namespace kelvaro {

class Clock;

// The connection window on a terminal: each status text the window would
// show becomes a line on standard error with the time it was shown. The
// status-bar panels and the window's closing have nothing to show here.
class ConsoleView : public CallView
{
public:
    ConsoleView(QTextStream& err, const Clock& clock, bool quiet);

    void setStatusText(const QString& text) override;
    void setPanelText(int panel, const QString& text) override;
    void setPanelEnabled(int panel, bool enabled) override;
    void repaint() override;
    void closeWindow() override;
    void showMainWindow() override;

private:
    QTextStream& m_err;
    const Clock& m_clock;
    bool m_quiet;
};

} // namespace kelvaro
