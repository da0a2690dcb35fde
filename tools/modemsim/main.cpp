// SPDX-License-Identifier: GPL-3.0-or-later
#include "modemsim/ModemSimulator.h"
#include "modemsim/SimOptions.h"

#include <QCoreApplication>

using namespace kelvaro::modemsim;

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("modemsim"));
    int exitCode = 0;
    auto options = SimOptions::parse(QCoreApplication::arguments(), &exitCode);
    if (!options)
        return exitCode;
    ModemSimulator simulator(std::move(*options));
    return simulator.run();
}
