// SPDX-License-Identifier: GPL-3.0-or-later
// A second opener of a device, for tests that need another process or
// another user:
//   port_peer DEVICE LOCKFOLDER
// opens DEVICE through the termios port with its lock files in LOCKFOLDER
// and prints one line:
//   opened own=<our lock file or -> passed=<stale lock>:<removed 0|1>...
//   failed <code> <reason>[ | <hint>]
// An opened port is held until standard input closes.
//   port_peer --diagnose DEVICE LOCKFOLDER
// prints what the device diagnosis finds, as this user sees it (without
// asking ModemManager).
#include "call/PortError.h"
#include "port/DeviceDiagnosis.h"
#include "port/TtyModemPort.h"

#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>
#include <unistd.h>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QTextStream out(stdout);
    if (args.size() == 3 && args[0] == u"--diagnose") {
        kelvaro::DeviceDiagnosis::Options options;
        options.lockFolders = {args[2]};
        options.askModemManager = false;
        for (const QString& line : kelvaro::DeviceDiagnosis::of(args[1], options).text())
            out << line << Qt::endl;
        return 0;
    }
    if (args.size() != 2)
        return 2;
    const QString device = args[0];
    kelvaro::TtyModemPort port([device](qint16) { return device; });
    port.setLockFolders({args[1]});
    try {
        port.setCommPort(1);
        port.setSettings(QStringLiteral("2400,N,8,1"));
        port.open();
    } catch (const kelvaro::PortError& error) {
        out << "failed " << error.code() << ' ' << error.reason();
        if (!error.hint().isEmpty())
            out << " | " << error.hint();
        out << Qt::endl;
        return 1;
    }
    const QString own = port.ownLockFile();
    out << "opened own=" << (own.isEmpty() ? QStringLiteral("-") : own);
    for (const auto& stale : port.passedOverLocks())
        out << " passed=" << stale.lock.path << ':' << (stale.removed ? 1 : 0);
    out << Qt::endl;
    char buffer[64];
    while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
    port.close();
    return 0;
}
