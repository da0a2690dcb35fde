// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace kelvaro {

// Whether ModemManager runs, which probes every serial device udev does
// not mark ID_MM_DEVICE_IGNORE and so talks AT to our modem unasked.
struct ModemManagerPresence
{
    enum class Bus {
        None,       // no system bus to ask
        Registered, // org.freedesktop.ModemManager1 is on it
        Absent,     // the bus is there, the name is not
    };
    Bus bus = Bus::None;
    qint64 pid = 0; // a process named ModemManager, 0 when none is seen

    bool running() const { return bus == Bus::Registered || pid > 0; }

    // Asks the system bus, or the bus at that address (tests), and /proc.
    static ModemManagerPresence look(const QString& busAddress = QString());
};

} // namespace kelvaro
