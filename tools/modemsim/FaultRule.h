// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRegularExpression>
#include <QString>
#include <chrono>
#include <optional>

namespace kelvaro::modemsim {

// One fault of --fault ACTION[=MS][@N]:PATTERN. The pattern is a glob over
// the whole command line (without its CR), or /REGEX/ searched in it.
class FaultRule
{
public:
    enum class Action { Error, NoCarrier, Garbage, Flood, Silent, SplitOk, LateOk, Delay };

    static std::optional<FaultRule> parse(const QString& text, QString* error);

    // Counts the line when it matches and tells whether the fault applies to it.
    bool fires(const QString& commandLine);

    Action action() const { return m_action; }
    std::chrono::milliseconds pause() const { return m_pause; }
    QString text() const { return m_text; }
    // Error, NoCarrier, Garbage, Flood and Silent replace the reply; the others change its
    // delivery.
    bool replacesReply() const;

private:
    QString m_text;
    Action m_action = Action::Error;
    std::chrono::milliseconds m_pause{0};
    int m_onlyMatch = 0; // 0 = every match
    int m_matches = 0;
    QRegularExpression m_pattern;
};

} // namespace kelvaro::modemsim
