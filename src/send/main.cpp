// SPDX-License-Identifier: GPL-3.0-or-later
// kelvaro-send: sends one message from a script, on the send call of tonsend.

#include "KelvaroVersion.h"
#include "send/SendCommandLine.h"
#include "send/SendRun.h"

#include <QCoreApplication>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kelvaro-send"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KELVARO_VERSION_STRING));
    return kelvaro::runSendCommand(QCoreApplication::arguments());
}
