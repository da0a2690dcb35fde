// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace kelvaro::bench {

// kelvaro-send on inputs of 50 MB, written to its standard input through a
// pipe as a mail system's pipe transport writes a mail: a mail with a
// one-line body, one with a folded Subject, one of 1,000,000 headers, and
// 50 MB of message text on standard input, each with --dry-run. Prints,
// for each, the time from the start to the exit (median of `runs`), the
// peak resident memory (wait4) and whether the program read its input to
// the end; the goal is under 1 s and under 64 MB. Returns 0, or non-zero
// when a run could not be made.
int measureLargeInputs(const QString& program, int runs);

// The benchmark started again as a small process that runs one program
// and reports its peak resident memory, which wait4 would otherwise count
// from the larger process the program was started from.
bool isMemoryProbe(int argc, char* argv[]);
int runMemoryProbe(int argc, char* argv[]);

} // namespace kelvaro::bench
