// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <optional>
#include <termios.h>

namespace kelvaro {

// Line settings such as "2400,N,8,1" (speed, parity N/E/O/M/S, data bits
// 5 to 8, stop bits 1, 1.5 or 2) as termios holds them.
struct LineSettings
{
    speed_t speed = B9600;
    tcflag_t shape = CS8; // of CSIZE, PARENB, PARODD, CMSPAR and CSTOPB

    // Nothing when the text is not understood or termios has no such speed.
    static std::optional<LineSettings> parse(const QString& text);
    // Raw, without flow control or modem-control lines, and DTR dropped on
    // the last close.
    void applyTo(termios& t) const;
};

} // namespace kelvaro
