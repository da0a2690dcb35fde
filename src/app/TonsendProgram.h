// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

class QWidget;

namespace kelvaro {

// tonsend from its command line to the end of its event loop: --help and
// --version, the display, the main window. main() runs it; the benchmark's
// start-up figure runs the same steps and is told when the main window has
// been shown.
int runTonsend(int argc, char* argv[], const std::function<void(QWidget&)>& shown = {});

} // namespace kelvaro
