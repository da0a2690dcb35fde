// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <optional>

namespace kelvaro::modemsim {

// One command line as the modem received it, without its CR.
struct CommandLine
{
    QByteArray text;
    bool overflow = false; // longer than the modem keeps: text holds the start only
};

// Gathers command lines from the bytes of the port: CR ends a line, LF is
// ignored, backspace and DEL take back the last character. A line has no
// other framing, so bytes without their CR stay pending however long they wait.
class CommandLineReader
{
public:
    static constexpr qsizetype kMaxLength = 255;

    // Takes one byte; gives the finished line when the byte is its CR.
    std::optional<CommandLine> take(char c);
    void clear();
    QByteArray pending() const { return m_line.text; }

private:
    CommandLine m_line;
};

} // namespace kelvaro::modemsim
