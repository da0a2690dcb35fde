// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

namespace kelvaro::bench {

// kelvaro-send on a modemsim pseudo-terminal, as a script runs it, with
// the store set up (--save) so a run only reads it:
// - its start, exec to the first "AT" the device receives, against a bare
//   QtCore + QtSerialPort program that writes its first line to the same
//   kind of device (kelvaro_bench_bare), the medians of `runs` runs each
//   and their ratio;
// - the fdatasync and fsync calls before that first AT other than on the
//   port's lock file, counted with strace -f;
// - the shared objects it loads (ldd) and the time of a --version, each
//   against the bare program;
// - with `calls`, the whole call against the sum of its mandatory waits,
//   on a fresh store and on a set-up one (what the program adds).
// `program` may be another build's kelvaro-send, to compare. Prints its
// figures; returns 0, or non-zero when a run did not complete.
int measureSendCommand(const QString& program, int runs, bool calls,
                       const QStringList& simArguments);

} // namespace kelvaro::bench
