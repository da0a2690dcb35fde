// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "call/ModemPort.h"
#include "port/LineSettings.h"
#include "port/UucpLock.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>
#include <vector>

class QSocketNotifier;

namespace kelvaro {

// ModemPort on a terminal device through termios, without flow control;
// received bytes are collected from the event loop (QSocketNotifier), so a
// yield wakes for them and a read returns everything that came.
//
// Exclusion: a UUCP lock file of a live process is honoured before the
// device is opened (opening and closing it would drop DTR under that
// program's call); one of a dead process is passed over, removed where this
// user may. Our lock file is written where we may, for legacy programs.
// What keeps two senders apart is flock(LOCK_EX | LOCK_NB) on the open
// descriptor, with TIOCEXCL for other programs (root ignores TIOCEXCL).
//
// A failure between two operations (the device went away, end of file or
// hang-up on the line) is kept and thrown by the next one. A hung-up
// descriptor stays readable for good, so the port lets go of it at once
// rather than let the event loop wake for it without end.
//
// The open path costs a few system calls: who holds a busy port and which
// group may open a denied one are looked up only once opening has failed.
class TtyModemPort : public ModemPort
{
public:
    explicit TtyModemPort(PortDeviceResolver resolveDevice);
    ~TtyModemPort() override;
    TtyModemPort(const TtyModemPort&) = delete;
    TtyModemPort& operator=(const TtyModemPort&) = delete;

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
    // Where lock files are looked for and ours is written, from the next
    // open() on; the system's lock folders unless set.
    void setLockFolders(const QStringList& folders);
    // Stale lock files the last open() passed over (removed or left);
    // none when it failed before it looked.
    const QList<UucpLock::PassedOver>& passedOverLocks() const { return m_lock.passedOver(); }
    // Our own lock file while the port is open, "" when none was written.
    QString ownLockFile() const { return m_lock.ownPath(); }

private:
    [[noreturn]] void fail(int code, const QString& reason, const QString& hint = QString()) const;
    [[noreturn]] void failOpening(int code, const QString& reason, const QString& hint = QString());
    QString holderText() const;
    // 0 once the line settings are set over the port's attributes t, else
    // the system's error.
    int applyLine(termios t) const;
    void throwPendingFailure();
    void onReadable();
    void onWritable();
    void readAvailable();
    void flushOutput();
    bool lineHungUp() const;
    QString hangUpReason() const;
    void loseDevice(int code, const QString& reason);
    void releaseDescriptor();

    PortDeviceResolver m_resolveDevice;
    QString m_device;
    LineSettings m_line;
    UucpLock m_lock;
    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_readNotifier;
    std::unique_ptr<QSocketNotifier> m_writeNotifier;
    // Notifiers of a descriptor let go of inside their own handler: deleted
    // at the next open or close, never from within the handler.
    std::vector<std::unique_ptr<QSocketNotifier>> m_retired;
    QByteArray m_input;
    QByteArray m_output;
    int m_pendingFailure = 0;
    QString m_pendingReason;
};

} // namespace kelvaro
