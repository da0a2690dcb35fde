// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <functional>

namespace kelvaro {

// The device a port that opens COMn talks to: the host's mapping (the
// stored "PortDevice" entries, or this run's --device).
using PortDeviceResolver = std::function<QString(qint16 comNumber)>;

// The serial port a send call talks through. Every operation but close()
// reports a failure by throwing PortError with one of the codes of
// PortErrorCodes.h; a failure that happened in between (the device went
// away, end of file or hang-up on the line) is thrown by the next
// operation, or by checkDevice() in a wait that neither reads nor writes.
class ModemPort
{
public:
    virtual ~ModemPort() = default;

    // Selects COMn for the next opening.
    virtual void setCommPort(qint16 number) = 0;
    // Line settings such as "2400,N,8,1": speed, parity, data bits, stop bits.
    virtual void setSettings(const QString& settings) = 0;
    virtual void open() = 0;
    // Releases the port so the modem drops the telephone call. Closing a
    // port that is not open does nothing.
    virtual void close() = 0;
    // Throws away everything received so far.
    virtual void discardInput() = 0;
    // Sends the text character for character; nothing is added.
    virtual void write(const QString& text) = 0;
    // Everything received since the last read, "" when nothing came.
    virtual QString readAll() = 0;
    // Throws the failure the device has had since the last operation; does
    // nothing while the device is sound or after close().
    virtual void checkDevice() = 0;
    // For the connection window, which closes a port still open when it goes.
    virtual bool isOpen() const = 0;
};

} // namespace kelvaro
