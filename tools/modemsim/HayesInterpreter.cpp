// SPDX-License-Identifier: GPL-3.0-or-later
#include "modemsim/HayesInterpreter.h"

namespace kelvaro::modemsim {

namespace {

// Reads one AT command line at a time and reports what the modem does with it: reply, dial,
// hang-up and information lines. interpret walks through the commands on a copy of the settings
// and stores the copy only when the whole line is accepted, so a refused line changes nothing. It
// sends nothing itself; frame and frameInfo make the bytes for the port. frame uses the current
// settings, so called after an accepted ATQ1 it already gives no reply.
constexpr int kVersionInfo = 0;

bool isDialCharacter(QChar c)
{
    static const QString allowed = QStringLiteral("0123456789#*,-() ABCDWabcdw!@");
    return allowed.contains(c);
}

// Digits and pauses cost dial time; separators are free.
int dialCost(const QString& number)
{
    // "12-34,5#" costs 7: five digits, the comma and the "#"; the hyphen is free.
    int cost = 0;
    for (QChar c : number) {
        if (c.isDigit() || c == u'#' || c == u'*' || c == u',' ||
            QStringLiteral("ABCDabcd").contains(c))
            ++cost;
    }
    return cost;
}

// Reads an optional decimal number at pos; -1 when there is none.
int readNumber(const QString& body, qsizetype& pos)
{
    const qsizetype start = pos;
    // Stops after four digits, so the conversion cannot overflow; a fifth digit stays in the line
    // for the caller.
    while (pos < body.size() && body.at(pos).isDigit() && pos - start < 4)
        ++pos;
    return pos == start ? -1 : body.mid(start, pos - start).toInt();
}

// The dial commands: D with an optional T, P or V modifier, and the
// digital cards' #STX=. Reads the command at pos (just after its first
// character, c) and the rest of the line as the number; nullopt when the
// line is no dial command a modem knows or holds something it cannot dial.
std::optional<Dial> readDial(const QString& line, const QString& body, QChar c, qsizetype pos)
{
    Dial dial;
    dial.line = line;
    if (c == u'D') {
        dial.command = QStringLiteral("ATD");
        if (pos < body.size() && QStringLiteral("TPV").contains(body.at(pos).toUpper())) {
            dial.command += body.at(pos).toUpper();
            ++pos;
        }
    } else {
        const QString stx = QStringLiteral("STX=");
        // On a short line mid returns what is left, which then fails the comparison.
        if (body.mid(pos, stx.size()).compare(stx, Qt::CaseInsensitive) != 0)
            return std::nullopt;
        dial.command = QStringLiteral("AT#STX=");
        pos += stx.size();
    }
    QString rest = body.mid(pos);
    // The semicolon must come off before the check below, as it is no dial character; one in the
    // middle of the number refuses the line. "ATDT0,123;" gives the command ATDT and the number
    // "0,123".
    if (rest.endsWith(u';')) {
        dial.staysInCommandMode = true;
        rest.chop(1);
    }
    for (QChar d : rest) {
        if (!isDialCharacter(d))
            return std::nullopt;
    }
    dial.number = rest;
    return dial;
}

} // namespace

void HayesInterpreter::reset()
{
    m_settings = Settings{};
}

CommandOutcome HayesInterpreter::interpret(const QString& line)
{
    CommandOutcome outcome;
    // Kept apart from outcome, so that a late error does not return information lines or a hang-up
    // gathered from earlier commands.
    CommandOutcome refused;
    refused.reply = CommandOutcome::Reply::Error;

    if (line.size() < 2 || line.left(2).compare(QStringLiteral("AT"), Qt::CaseInsensitive) != 0)
        return refused;

    // Later commands see the changes of earlier ones through this copy, before they count for
    // good.
    Settings next = m_settings;
    const QString body = line.mid(2);
    qsizetype pos = 0;
    while (pos < body.size()) {
        const QChar c = body.at(pos).toUpper();
        ++pos;
        if (c == u' ')
            continue;
        if (c == u'D' || c == u'#') {
            auto dial = readDial(line, body, c, pos);
            if (!dial)
                return refused;
            // Must come before the dial is moved into the outcome below.
            outcome.dialCharacters = dialCost(dial->number);
            if (!dial->staysInCommandMode)
                outcome.reply = CommandOutcome::Reply::NoCarrier; // there is no data carrier
            outcome.dial = std::move(dial);
            // Leaves the loop but not the method, so settings made earlier in the line are still
            // stored: "ATE0DT123" turns the echo off and dials.
            break; // the number runs to the end of the line
        }
        if (c == u'&') {
            if (pos >= body.size() || !body.at(pos).isLetter())
                return refused;
            const QChar which = body.at(pos).toUpper();
            ++pos;
            // Read only to step over it; apart from F, these commands are accepted without effect.
            readNumber(body, pos);
            if (which == u'F')
                next = Settings{};
            continue;
        }
        if (c == u'S') {
            const int reg = readNumber(body, pos);
            if (reg < 0 || reg > 255 || pos >= body.size())
                return refused;
            if (body.at(pos) == u'=') {
                ++pos;
                // A missing value comes back as -1 and is refused, so "ATS7=" does not set the
                // register to 0.
                const int value = readNumber(body, pos);
                if (value < 0 || value > 255)
                    return refused;
                next.registers[reg] = value;
            } else if (body.at(pos) == u'?') {
                ++pos;
                // Looks in the copy, so "ATS7=45S7?" answers 045 within one line. A register that
                // is not in the map reads as 000.
                const auto found = next.registers.find(reg);
                outcome.infoLines.append(QStringLiteral("%1").arg(
                    found == next.registers.end() ? 0 : found->second, 3, 10, QChar(u'0')));
            } else {
                return refused;
            }
            continue;
        }
        // A command without a number counts as 0: "ATE" is the same as "ATE0".
        const int n = readNumber(body, pos);
        const int value = n < 0 ? 0 : n;
        switch (c.unicode()) {
        case 'E':
        case 'Q':
        case 'V':
            if (value > 1)
                return refused;
            (c == u'E' ? next.echo : c == u'Q' ? next.quiet : next.verbose) = value == 1;
            break;
        case 'Z':
            if (value > 1)
                return refused;
            // The walk goes on from fresh settings, so in "ATZE0" the E0 still holds afterwards.
            next = Settings{};
            outcome.hangUp = true;
            outcome.reset = true;
            break;
        case 'H':
            if (value > 1)
                return refused;
            // H and H0 hang up; H1 is accepted but does not.
            outcome.hangUp = value == 0;
            break;
        // X, and M and L below, are only checked for their range; their values are not kept.
        case 'X':
            if (value > 4)
                return refused;
            break;
        case 'M':
        case 'L':
            if (value > 3)
                return refused;
            break;
        case 'I':
            if (value > 9)
                return refused;
            outcome.infoLines.append(value == kVersionInfo ? QStringLiteral("KELVARO MODEMSIM")
                                                           : QStringLiteral("0"));
            break;
        case 'O':
            // Nothing to go back on line to: there is never a data carrier.
            outcome.reply = CommandOutcome::Reply::NoCarrier;
            break;
        default:
            return refused;
        }
    }
    // Reached only when no command refused the line.
    m_settings = next;
    return outcome;
}

// Gives an empty array in quiet mode and for None, so the caller has nothing to send.
QByteArray HayesInterpreter::frame(CommandOutcome::Reply reply) const
{
    if (m_settings.quiet || reply == CommandOutcome::Reply::None)
        return {};
    const char* text = "OK";
    char code = '0';
    switch (reply) {
    case CommandOutcome::Reply::NoCarrier:
        text = "NO CARRIER";
        code = '3';
        break;
    case CommandOutcome::Reply::Error:
        text = "ERROR";
        code = '4';
        break;
    case CommandOutcome::Reply::Ok:
    case CommandOutcome::Reply::None:
        break;
    }
    // The short form is the digit and a CR, with no LF: "4\r" where the long form is
    // "\r\nERROR\r\n".
    if (!m_settings.verbose)
        return QByteArray(1, code) + '\r';
    return QByteArray("\r\n") + text + "\r\n";
}

// Unlike frame, this ignores the quiet and verbose settings, so information lines keep their form
// in each mode.
QByteArray HayesInterpreter::frameInfo(const QString& text) const
{
    return "\r\n" + text.toLatin1() + "\r\n";
}

} // namespace kelvaro::modemsim
