// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

namespace kelvaro {

// The udev rule an administrator installs for a USB modem: ModemManager
// leaves it alone (ID_MM_DEVICE_IGNORE) and it gets a name that stays when
// it comes back as another ttyUSBn (SYMLINK+="kelvaro-modemN"). The rule
// matches the device by its serial number; a device without one is
// matched by the USB port it is plugged into, and said so.
struct UdevRule
{
    // The rule's lines (comments first), none for a device that is not on
    // USB or has nothing stable to match on.
    static QStringList linesFor(const QMap<QString, QString>& properties, int modemNumber);
    // Where it goes.
    static QString fileFor(int modemNumber);
};

} // namespace kelvaro
