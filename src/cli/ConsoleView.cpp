// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ConsoleView.h"

#include "call/Clock.h"
#include "core/EscapedText.h"

#include <QTextStream>

namespace kelvaro {

// Prints a call's status texts as timed lines and ignores the other calls of the view. The stream
// and the clock are held by reference, so both must outlive it.
ConsoleView::ConsoleView(QTextStream& err, const Clock& clock, bool quiet)
    : m_err(err), m_clock(clock), m_quiet(quiet)
{
}

void ConsoleView::setStatusText(const QString& text)
{
    if (m_quiet)
        return;
    // Qt::endl also flushes, so each line appears while the call is still going on.
    m_err << m_clock.now().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")) << u' '
          << escapedText(text) << Qt::endl;
}

void ConsoleView::setPanelText(int, const QString&) {}

void ConsoleView::setPanelEnabled(int, bool) {}

void ConsoleView::repaint() {}

void ConsoleView::closeWindow() {}

void ConsoleView::showMainWindow() {}

} // namespace kelvaro
