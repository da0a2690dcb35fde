// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>
#include <sys/types.h>

namespace kelvaro {

// What udev knows of a character device: its properties (ID_VENDOR,
// ID_SERIAL_SHORT, ...) and the names it made for it (/dev/serial/by-id/...).
struct UdevDevice
{
    QMap<QString, QString> properties;
    QStringList links;
    // ID_MM_DEVICE_IGNORE on the device or one it hangs from.
    bool ignoredByModemManager = false;

    // Nothing when udev has no record of the device: a pseudo-terminal,
    // or a machine without udev.
    static std::optional<UdevDevice> of(dev_t device);

    QString property(const QString& name) const { return properties.value(name); }
    // The name under /dev/serial/by-id, "" when there is none.
    QString byIdLink() const;
    // "FTDI (0403)": the database's name over the device's own.
    QString vendor() const;
    QString model() const;
};

} // namespace kelvaro
