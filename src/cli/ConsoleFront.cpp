// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ConsoleFront.h"

#include "cli/ConsoleView.h"
#include "cli/SendOptions.h"
#include "core/EscapedText.h"

#include <QTextStream>

namespace kelvaro {

ConsoleFront::ConsoleFront(const SendOptions& options, QTextStream& err, ConsoleBoxes::Lines lines)
    : m_options(options), m_err(err),
      m_boxes(err, options.dryRun ? QStringLiteral("dry run: ") : QString(), lines)
{
}

QString ConsoleFront::notePrefix()
{
    return QStringLiteral("kelvaro-send: ");
}

QString ConsoleFront::noteLine(QStringView note)
{
    return notePrefix() + escapedText(note);
}

HostFront ConsoleFront::hostFront()
{
    // A dry run's status texts would only repeat its listing.
    auto view = [this](const Clock& clock, bool dryRun) -> std::unique_ptr<CallView> {
        return std::make_unique<ConsoleView>(m_err, clock, dryRun || m_options.quiet);
    };
    // The mail mode's output is its record, whose outcome must come
    // first: Postfix keeps the first 100 characters. A notice names a
    // device and its holder, which came from outside.
    auto notify = [this](ModemPool::Notice, const QString& text) {
        if (m_boxes.lines() == ConsoleBoxes::Lines::Boxes)
            m_err << noteLine(text) << Qt::endl;
    };
    return HostFront{m_boxes, view, &m_interruptions, notify};
}

void ConsoleFront::printNotes(const QStringList& notes, const QStringList& except) const
{
    for (const QString& note : notes)
        if (!except.contains(note))
            m_err << noteLine(note) << Qt::endl;
}

} // namespace kelvaro
