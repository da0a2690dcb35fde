// SPDX-License-Identifier: GPL-3.0-or-later
// kelvaro-send: sends one message from a script, on the send call of tonsend.

#include "KelvaroVersion.h"
#include "cli/SendCommandLine.h"
#include "cli/SendRun.h"

#include <QCoreApplication>
#include <QLoggingCategory>

int main(int argc, char* argv[])
{
    // The boxes say a port failure's device and reason already.
    QLoggingCategory::setFilterRules(QStringLiteral("kelvaro.call.warning=false"));
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kelvaro-send"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KELVARO_VERSION_STRING));
    return kelvaro::runSendCommand(QCoreApplication::arguments());
}
