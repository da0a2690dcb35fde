// SPDX-License-Identifier: GPL-3.0-or-later
#include "modemsim/CommandLineReader.h"

namespace kelvaro::modemsim {

// Collects bytes into a line and hands it over at CR, even when it is empty; bytes beyond
// kMaxLength are dropped and only set the overflow flag.
std::optional<CommandLine> CommandLineReader::take(char c)
{
    switch (c) {
    case '\r': {
        CommandLine line = std::move(m_line);
        // Moving leaves the old text unspecified and the overflow flag as it was, so both are
        // reset for the next line.
        clear();
        return line;
    }
    case '\n':
        break;
    case '\b':
    case '\x7f':
        // On an empty line this does nothing.
        m_line.text.chop(1);
        break;
    default:
        if (m_line.text.size() < kMaxLength)
            m_line.text += c;
        else
            m_line.overflow = true;
    }
    return std::nullopt;
}

void CommandLineReader::clear()
{
    m_line = CommandLine{};
}

} // namespace kelvaro::modemsim
