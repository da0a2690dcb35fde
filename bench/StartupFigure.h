// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace kelvaro::bench {

// The start-up figure: from the exec of a program to the first frame of its
// window, the median of several runs, for tonsend's main window and for a
// plain Qt window with one Japanese label. Each run is a process of its own
// (the benchmark started again as a probe), so nothing is warm but what the
// system keeps between programs.

// True when this process is such a probe: argv[1] is "--startup-probe".
bool isStartupProbe(int argc, char* argv[]);
// The probe: shows the window named by argv[2] ("tonsend" or "plain") and
// prints the steady clock's time of its first frame, in nanoseconds.
int runStartupProbe(int argc, char* argv[]);

// Runs the probes and prints the figure; false when they could not run
// (no display).
bool printStartupFigure(int runs);

} // namespace kelvaro::bench
