// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <cstdio>
#include <cstdlib>

namespace kelvaro::fuzz {

// A broken rule: say which, and stop so libFuzzer keeps the input.
[[noreturn]] inline void broken(const QString& what)
{
    std::fprintf(stderr, "rule broken: %s\n", qUtf8Printable(what));
    std::abort();
}

inline void check(bool holds, const QString& what)
{
    if (!holds)
        broken(what);
}

} // namespace kelvaro::fuzz
