// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <map>
#include <optional>

namespace kelvaro::modemsim {

// One dial of a call: the command form ("ATDT", "ATD", "AT#STX=" ...), the
// characters dialled, and whether ";" kept the modem in command mode.
struct Dial
{
    QString line;
    QString command;
    QString number;
    bool staysInCommandMode = false;
};

// What one command line asks of the modem. The caller applies it: the reply
// goes out after the dial time, a hang-up ends the telephone call.
struct CommandOutcome
{
    enum class Reply { None, Ok, Error, NoCarrier };
    Reply reply = Reply::Ok;
    QStringList infoLines; // ATI and ATSn? answers, sent before the result code
    std::optional<Dial> dial;
    bool hangUp = false;
    bool reset = false; // ATZ: the hang-up comes with a reset
    int dialCharacters = 0;
};

// The command-mode part of a Hayes modem: parses "AT..." lines and keeps the
// settings they change. A line with an unknown command changes nothing.
class HayesInterpreter
{
public:
    CommandOutcome interpret(const QString& line);
    void reset();

    bool echo() const { return m_settings.echo; }
    // Result code framed as the current V and Q settings ask.
    QByteArray frame(CommandOutcome::Reply reply) const;
    QByteArray frameInfo(const QString& text) const;

private:
    struct Settings
    {
        bool echo = true;
        bool quiet = false;
        bool verbose = true;
        std::map<int, int> registers;
    };
    Settings m_settings;
};

} // namespace kelvaro::modemsim
