// SPDX-License-Identifier: GPL-3.0-or-later
#include "KelvaroVersion.h"
#include "modemsim/ModemSimulator.h"
#include "modemsim/SimOptions.h"

#include <QCoreApplication>
#include <cstdio>

using namespace kelvaro::modemsim;

// Parses the command line and either prints a message and exits with the parser's code, or hands
// the options to a simulator whose run() result becomes the exit status.
int main(int argc, char* argv[])
{
    // QCoreApplication::arguments() needs this object to exist first.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("modemsim"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KELVARO_VERSION_STRING));
    int exitCode = 0;
    QString message;
    auto options = SimOptions::parse(QCoreApplication::arguments(), &exitCode, &message);
    if (!options) {
        std::fputs(qPrintable(message), exitCode == 0 ? stdout : stderr);
        return exitCode;
    }
    ModemSimulator simulator(std::move(*options));
    return simulator.run();
}
