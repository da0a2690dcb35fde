// SPDX-License-Identifier: GPL-3.0-or-later
#include "port/LineSettings.h"

#include <QStringList>
#include <algorithm>
#include <array>

namespace kelvaro {

namespace {

struct Speed
{
    int bits;
    speed_t code;
};

constexpr std::array<Speed, 30> kSpeeds{{
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
}};

} // namespace

std::optional<LineSettings> LineSettings::parse(const QString& text)
{
    const QStringList parts = text.split(u',');
    if (parts.size() != 4)
        return std::nullopt;
    LineSettings line;
    bool ok = false;
    const int speed = parts[0].trimmed().toInt(&ok);
    const auto known = std::find_if(kSpeeds.begin(), kSpeeds.end(),
                                    [speed](const Speed& s) { return s.bits == speed; });
    if (!ok || known == kSpeeds.end())
        return std::nullopt;
    line.speed = known->code;

    const QString parity = parts[1].trimmed().toUpper();
    if (parity == u"N")
        line.shape = 0;
    else if (parity == u"E")
        line.shape = PARENB;
    else if (parity == u"O")
        line.shape = PARENB | PARODD;
    else if (parity == u"M")
        line.shape = PARENB | CMSPAR | PARODD;
    else if (parity == u"S")
        line.shape = PARENB | CMSPAR;
    else
        return std::nullopt;

    const int bits = parts[2].trimmed().toInt(&ok);
    if (!ok || bits < 5 || bits > 8)
        return std::nullopt;
    line.shape |= bits == 5 ? CS5 : bits == 6 ? CS6 : bits == 7 ? CS7 : CS8;

    // A UART sends 1.5 stop bits for "two" only with 5 data bits.
    const QString stop = parts[3].trimmed();
    if (stop == u"2" || (stop == u"1.5" && bits == 5))
        line.shape |= CSTOPB;
    else if (stop != u"1")
        return std::nullopt;
    return line;
}

void LineSettings::applyTo(termios& t) const
{
    ::cfmakeraw(&t);
    t.c_cflag &= ~tcflag_t(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    // No modem-control lines in the way, and DTR dropped on the last close.
    t.c_cflag |= shape | CLOCAL | CREAD | HUPCL;
    t.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY);
    // With VMIN 0 a read of nothing would return 0, which is how end of file
    // reads; with 1 it fails with EAGAIN on a non-blocking descriptor.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    ::cfsetispeed(&t, speed);
    ::cfsetospeed(&t, speed);
}

} // namespace kelvaro
