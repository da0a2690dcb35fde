// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "port/DeviceAccess.h"
#include "port/ModemManagerPresence.h"
#include "port/PortHolder.h"
#include "port/UdevDevice.h"
#include "port/UucpLock.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace kelvaro {

// Everything that says why a serial device will not serve: where its path
// points, who may open it, its lock files and who holds it, ModemManager,
// and what udev knows of it, with the rule to install for a USB modem.
// Gathered without opening the device; never printed here.
struct DeviceDiagnosis
{
    struct Options
    {
        QStringList lockFolders = UucpLock::defaultFolders();
        int modemNumber = 1;      // N of the rule's kelvaro-modemN
        QString systemBusAddress; // "" for the system bus
        bool askModemManager = true;
    };

    QString path;
    QString target; // the device a link leads to, "" when the path is no link
    DeviceAccess access;
    QStringList lockFilesLookedAt;
    QList<UucpLockInfo> locks;        // the lock files found
    std::optional<PortHolder> holder; // a flock or an open descriptor of another process
    std::optional<ModemManagerPresence> modemManager; // not asked when empty
    std::optional<UdevDevice> udev;                   // empty: not a udev device
    QStringList udevRule;                             // for a USB modem

    static DeviceDiagnosis of(const QString& path, const Options& options);

    // One line for each finding, "label: what was found".
    QStringList text() const;
};

} // namespace kelvaro
