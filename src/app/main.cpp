// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/TonsendProgram.h"

// The exit status is the event loop's, or that of an answered --help or --version.
int main(int argc, char* argv[])
{
    return kelvaro::runTonsend(argc, argv);
}
