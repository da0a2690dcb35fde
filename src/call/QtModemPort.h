// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "call/ModemPort.h"

#include <QSerialPort>

namespace kelvaro {

// ModemPort on QSerialPort, without flow control. The COM number is turned
// into a device by the host's resolver. A failure that Qt
// reports between two operations (the device went away) is kept and thrown
// by the next operation, so a poll never waits on a dead device.
//
// A device that hangs up (end of file: an unplugged adapter, a closed
// pseudo-terminal) stays readable for good, and Qt would wake the event
// loop for it without end; the port lets go of such a descriptor at once.
//
// Hosting: the connection window owns one for the call and lets it go
// with the window; the destructor closes a port that is still open.
class QtModemPort : public ModemPort
{
public:
    explicit QtModemPort(PortDeviceResolver resolveDevice);
    ~QtModemPort() override;

    void setCommPort(qint16 number) override;
    void setSettings(const QString& settings) override;
    void open() override;
    void close() override;
    void discardInput() override;
    void write(const QString& text) override;
    QString readAll() override;
    void checkDevice() override;
    bool isOpen() const override;

    // The device the chosen COM number stands for.
    QString devicePath() const { return m_device; }

private:
    [[noreturn]] void fail(int code, const QString& reason) const;
    void throwPendingFailure();
    void onError(QSerialPort::SerialPortError error);
    bool lineHungUp() const;
    QString hangUpReason() const;
    void letGoOfDeadDevice();

    PortDeviceResolver m_resolveDevice;
    QSerialPort m_port;
    QString m_device;
    bool m_opening = false;
    bool m_deviceLost = false;
    int m_pendingFailure = 0;
    QString m_pendingReason;
};

} // namespace kelvaro
