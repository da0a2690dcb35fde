// SPDX-License-Identifier: GPL-3.0-or-later
#include "modemsim/FaultRule.h"

#include <QHash>

namespace kelvaro::modemsim {

namespace {

// Reads the text of a fault into a rule and tells for each command line whether the rule applies.
// parse cuts the text at its first colon, takes @N and =MS off the front part, looks up the action
// with its default pause and compiles the pattern. fires keeps the count of matches inside the
// rule, so a rule must be given each command line once and in order. parse writes through its
// error pointer without testing it, so callers must pass a real one.
struct ActionInfo
{
    FaultRule::Action action;
    std::chrono::milliseconds defaultPause;
};

const QHash<QString, ActionInfo>& actions()
{
    using std::chrono::milliseconds;
    static const QHash<QString, ActionInfo> table = {
        {QStringLiteral("error"), {FaultRule::Action::Error, milliseconds{0}}},
        {QStringLiteral("no-carrier"), {FaultRule::Action::NoCarrier, milliseconds{0}}},
        {QStringLiteral("garbage"), {FaultRule::Action::Garbage, milliseconds{0}}},
        {QStringLiteral("flood"), {FaultRule::Action::Flood, milliseconds{1000}}},
        {QStringLiteral("silent"), {FaultRule::Action::Silent, milliseconds{0}}},
        {QStringLiteral("split-ok"), {FaultRule::Action::SplitOk, milliseconds{50}}},
        {QStringLiteral("late-ok"), {FaultRule::Action::LateOk, milliseconds{200}}},
        {QStringLiteral("delay"), {FaultRule::Action::Delay, milliseconds{1000}}},
    };
    return table;
}

// Glob to an anchored regular expression: * any run, ? one character,
// [...] a set; everything else literal (so "#", "=" and ";" need no escape).
QString globToRegex(const QString& glob)
{
    // The anchors make the glob cover the whole line: "ATD*" becomes \AATD.*\z and does not match
    // a line that merely contains ATD.
    QString re = QStringLiteral("\\A");
    for (qsizetype i = 0; i < glob.size(); ++i) {
        const QChar c = glob.at(i);
        if (c == u'*') {
            re += QStringLiteral(".*");
        } else if (c == u'?') {
            re += u'.';
        } else if (c == u'[') {
            const qsizetype close = glob.indexOf(u']', i + 1);
            // A "[" that is never closed stands for itself.
            if (close < 0) {
                re += QStringLiteral("\\[");
                continue;
            }
            // "[!0-9]" becomes "[^0-9]"; ranges pass through unchanged.
            QString set = glob.mid(i + 1, close - i - 1);
            if (set.startsWith(u'!'))
                set[0] = u'^';
            // Backslashes are doubled so that they stay plain members of the set.
            re += u'[' + set.replace(QStringLiteral("\\"), QStringLiteral("\\\\")) + u']';
            // The loop's own step then moves past the "]".
            i = close;
        } else {
            re += QRegularExpression::escape(QString(c));
        }
    }
    return re + QStringLiteral("\\z");
}

} // namespace

std::optional<FaultRule> FaultRule::parse(const QString& text, QString* error)
{
    // Only the first colon divides, so the pattern may hold more. An empty pattern is accepted and
    // matches just the empty line.
    const qsizetype colon = text.indexOf(u':');
    if (colon <= 0) {
        *error = QStringLiteral("fault '%1': expected ACTION[=MS][@N]:PATTERN").arg(text);
        return std::nullopt;
    }
    QString head = text.left(colon);
    const QString pattern = text.mid(colon + 1);
    FaultRule rule;
    rule.m_text = text;

    // Searched in the front part only, since "@" may also occur in a pattern. "flood=500@2:ATD*"
    // gives N = 2 and leaves "flood=500", from which the name and the pause are read below.
    const qsizetype at = head.indexOf(u'@');
    if (at >= 0) {
        bool ok = false;
        rule.m_onlyMatch = head.mid(at + 1).toInt(&ok);
        if (!ok || rule.m_onlyMatch < 1) {
            *error = QStringLiteral("fault '%1': @N needs a number from 1").arg(text);
            return std::nullopt;
        }
        head.truncate(at);
    }
    QString name = head;
    const qsizetype eq = head.indexOf(u'=');
    if (eq >= 0)
        name = head.left(eq);
    const auto found = actions().constFind(name);
    if (found == actions().constEnd()) {
        *error = QStringLiteral("fault '%1': unknown action '%2'").arg(text, name);
        return std::nullopt;
    }
    rule.m_action = found->action;
    rule.m_pause = found->defaultPause;
    if (eq >= 0) {
        bool ok = false;
        const int ms = head.mid(eq + 1).toInt(&ok);
        // Needs m_action, set just above. Of the actions that replace the reply only flood takes a
        // time, so "error=5:AT*" is refused.
        const bool timed = rule.m_action == Action::Flood || !rule.replacesReply();
        if (!ok || ms < 0 || !timed) {
            *error = QStringLiteral("fault '%1': =MS needs flood, split-ok, late-ok or delay and a "
                                    "number of milliseconds")
                         .arg(text);
            return std::nullopt;
        }
        rule.m_pause = std::chrono::milliseconds{ms};
    }

    // The size test keeps a single "/" from serving as both delimiters.
    const bool regex = pattern.size() >= 2 && pattern.startsWith(u'/') && pattern.endsWith(u'/');
    rule.m_pattern.setPattern(regex ? pattern.mid(1, pattern.size() - 2) : globToRegex(pattern));
    if (!rule.m_pattern.isValid()) {
        *error =
            QStringLiteral("fault '%1': bad pattern: %2").arg(text, rule.m_pattern.errorString());
        return std::nullopt;
    }
    return rule;
}

bool FaultRule::fires(const QString& commandLine)
{
    if (!m_pattern.match(commandLine).hasMatch())
        return false;
    // Counts before comparing, so with @2 the second matching line fires and later ones do not.
    ++m_matches;
    return m_onlyMatch == 0 || m_matches == m_onlyMatch;
}

// parse calls this on a half-built rule, so the answer may depend on m_action alone.
bool FaultRule::replacesReply() const
{
    switch (m_action) {
    case Action::Error:
    case Action::NoCarrier:
    case Action::Garbage:
    case Action::Silent:
    case Action::Flood:
        return true;
    case Action::SplitOk:
    case Action::LateOk:
    case Action::Delay:
        break;
    }
    return false;
}

} // namespace kelvaro::modemsim
