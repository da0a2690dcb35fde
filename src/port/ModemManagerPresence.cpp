// SPDX-License-Identifier: GPL-3.0-or-later
#include "port/ModemManagerPresence.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>

namespace kelvaro {

namespace {

// Looks for ModemManager in two independent ways: its name on the bus and a process of its name in
// /proc. look() stores both results, so running() can be true from /proc alone when no bus can be
// reached.
const QString kServiceName = QStringLiteral("org.freedesktop.ModemManager1");

// Returns the first match, or 0. The comparison is exact after trimming the newline that ends
// comm; the kernel cuts comm at 15 bytes, so a longer name would not match.
qint64 processNamed(const QByteArray& name)
{
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        QFile comm(QStringLiteral("/proc/%1/comm").arg(entry));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name)
            return pid;
    }
    return 0;
}

} // namespace

ModemManagerPresence ModemManagerPresence::look(const QString& busAddress)
{
    ModemManagerPresence presence;
    // A connection of its own, let go of afterwards: the shared system bus
    // connection stays with the program for good once made.
    const QString connectionName = QStringLiteral("kelvaro-modemmanager-presence");
    {
        QDBusConnection bus =
            busAddress.isEmpty()
                ? QDBusConnection::connectToBus(QDBusConnection::SystemBus, connectionName)
                : QDBusConnection::connectToBus(busAddress, connectionName);
        // Without a connection or a valid reply, bus keeps its initial None, distinct from Absent.
        if (bus.isConnected() && bus.interface()) {
            const QDBusReply<bool> registered = bus.interface()->isServiceRegistered(kServiceName);
            if (registered.isValid())
                presence.bus = registered.value() ? Bus::Registered : Bus::Absent;
        }
    }
    // Comes after the block because Qt closes the connection only once no QDBusConnection object
    // refers to it.
    QDBusConnection::disconnectFromBus(connectionName);
    presence.pid = processNamed("ModemManager");
    return presence;
}

} // namespace kelvaro
