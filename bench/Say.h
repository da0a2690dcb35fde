// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <cstdio>

namespace kelvaro::bench {

// One line of the benchmark's report, out at once: a figure shows while
// the next is still being taken.
inline void say(const QString& line)
{
    std::printf("%s\n", line.toLocal8Bit().constData());
    std::fflush(stdout);
}

} // namespace kelvaro::bench
