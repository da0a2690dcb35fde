// SPDX-License-Identifier: GPL-3.0-or-later
#include "port/TtyModemPort.h"

#include "call/PortError.h"
#include "call/PortErrorCodes.h"
#include "port/DeviceAccess.h"
#include "port/PortHolder.h"

#include <QFile>
#include <QSocketNotifier>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <utility>

namespace kelvaro {

namespace {

QString systemReason(int error)
{
    return qt_error_string(error);
}

// 0 when the device node is there, else the system's error number.
int missingDevice(const QString& device)
{
    return ::access(QFile::encodeName(device).constData(), F_OK) == 0 ? 0 : errno;
}

} // namespace

TtyModemPort::TtyModemPort(PortDeviceResolver resolveDevice)
    : m_resolveDevice(std::move(resolveDevice))
{
}

TtyModemPort::~TtyModemPort()
{
    close();
}

void TtyModemPort::fail(int code, const QString& reason, const QString& hint) const
{
    throw PortError(code, m_device, reason, hint);
}

void TtyModemPort::failOpening(int code, const QString& reason, const QString& hint)
{
    releaseDescriptor();
    fail(code, reason, hint);
}

void TtyModemPort::setLockFolders(const QStringList& folders)
{
    m_lock.setFolders(folders);
}

void TtyModemPort::setCommPort(qint16 number)
{
    if (number < 1) {
        m_device.clear();
        fail(kPortInvalid, QStringLiteral("COM%1").arg(number));
    }
    m_device = m_resolveDevice(number);
}

void TtyModemPort::setSettings(const QString& settings)
{
    const std::optional<LineSettings> line = LineSettings::parse(settings);
    if (!line)
        fail(kPortBadSettings, QStringLiteral("line settings \"%1\" not understood").arg(settings));
    m_line = *line;
    // Kept for the next open(); on an open port they apply at once.
    if (m_fd >= 0) {
        termios t{};
        if (const int error = ::tcgetattr(m_fd, &t) == 0 ? applyLine(t) : errno)
            fail(kPortBadSettings, systemReason(error));
    }
}

int TtyModemPort::applyLine(termios t) const
{
    m_line.applyTo(t);
    return ::tcsetattr(m_fd, TCSANOW, &t) == 0 ? 0 : errno;
}

void TtyModemPort::open()
{
    if (m_fd >= 0)
        fail(kPortInUse, QStringLiteral("already open"));
    if (m_device.isEmpty())
        fail(kPortInvalid, QStringLiteral("no port chosen"));
    // What an earlier opening passed over is not this one's.
    m_lock.forgetPassedOver();
    if (const int missing = missingDevice(m_device)) {
        // A folder on the way that may not be searched hides the device.
        fail(missing == EACCES ? kPortNoAccess : kPortInvalid, systemReason(missing));
    }
    m_retired.clear();
    m_pendingFailure = 0;
    m_input.clear();
    m_output.clear();

    if (m_lock.acquire(m_device) == UucpLock::Outcome::Held)
        fail(kPortInUse, PortHolder::fromLock(m_lock.holder()).text());

    m_fd =
        ::open(QFile::encodeName(m_device).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0) {
        const int error = errno;
        switch (error) {
        case ENOENT:
        case ENODEV:
        case ENXIO:
            failOpening(kPortInvalid, systemReason(error));
        case EACCES:
        case EPERM:
            failOpening(kPortNoAccess, systemReason(error), DeviceAccess::of(m_device).hint());
        case EBUSY: // another program's TIOCEXCL
            failOpening(kPortInUse, holderText());
        default:
            failOpening(kPortOpenFailed, systemReason(error));
        }
    }
    if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EWOULDBLOCK)
            failOpening(kPortInUse, holderText());
        failOpening(kPortOpenFailed, systemReason(error));
    }
    // Other programs' opens fail while we hold it (not root's); a file
    // that is no terminal fails on the next call.
    ::ioctl(m_fd, TIOCEXCL);
    termios t{};
    if (::tcgetattr(m_fd, &t) != 0)
        failOpening(kPortOpenFailed, systemReason(errno));
    if (const int error = applyLine(t))
        failOpening(kPortBadSettings, systemReason(error));
    // A modem listens only while DTR is up. Opening raises it; this makes
    // sure. Pseudo-terminals have no modem lines.
    int dtr = TIOCM_DTR;
    ::ioctl(m_fd, TIOCMBIS, &dtr);

    m_readNotifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    QObject::connect(m_readNotifier.get(), &QSocketNotifier::activated, [this] { onReadable(); });
    m_writeNotifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Write);
    m_writeNotifier->setEnabled(false);
    QObject::connect(m_writeNotifier.get(), &QSocketNotifier::activated, [this] { onWritable(); });
}

QString TtyModemPort::holderText() const
{
    if (const std::optional<PortHolder> holder = PortHolder::find(m_device))
        return holder->text();
    return PortHolder().text();
}

void TtyModemPort::close()
{
    m_pendingFailure = 0;
    m_retired.clear();
    if (m_fd < 0)
        return;
    // Dropping DTR is what makes a real modem hang up.
    int dtr = TIOCM_DTR;
    ::ioctl(m_fd, TIOCMBIC, &dtr);
    // The terminal keeps TIOCEXCL for as long as anyone has it open; left
    // set, it would keep the next sender out after we are gone.
    ::ioctl(m_fd, TIOCNXCL);
    releaseDescriptor();
    m_retired.clear();
}

void TtyModemPort::releaseDescriptor()
{
    // A notifier must be off before its descriptor closes; it may be the
    // one whose handler runs now, so it is only put aside.
    for (auto* notifier : {&m_readNotifier, &m_writeNotifier}) {
        if (*notifier) {
            (*notifier)->setEnabled(false);
            m_retired.push_back(std::move(*notifier));
        }
    }
    if (m_fd >= 0) {
        ::close(m_fd); // and with it the flock
        m_fd = -1;
    }
    m_lock.release();
    m_output.clear();
}

void TtyModemPort::discardInput()
{
    throwPendingFailure();
    ::tcflush(m_fd, TCIFLUSH);
    // What was collected already goes too.
    readAvailable();
    m_input.clear();
    throwPendingFailure();
}

void TtyModemPort::write(const QString& text)
{
    throwPendingFailure();
    m_output += text.toLatin1();
    // Hand the bytes to the device now rather than at the next yield.
    flushOutput();
    throwPendingFailure();
}

QString TtyModemPort::readAll()
{
    throwPendingFailure();
    readAvailable();
    throwPendingFailure();
    return QString::fromLatin1(std::exchange(m_input, QByteArray()));
}

void TtyModemPort::checkDevice()
{
    if (m_pendingFailure == 0 && m_fd < 0)
        return;
    throwPendingFailure();
}

bool TtyModemPort::isOpen() const
{
    return m_fd >= 0;
}

void TtyModemPort::throwPendingFailure()
{
    if (m_pendingFailure != 0) {
        const int code = std::exchange(m_pendingFailure, 0);
        fail(code, m_pendingReason);
    }
    if (m_fd < 0)
        fail(kPortNotOpen, QStringLiteral("the port is not open"));
    if (lineHungUp()) {
        const QString reason = hangUpReason();
        releaseDescriptor();
        fail(kPortDeviceLost, reason);
    }
}

void TtyModemPort::onReadable()
{
    readAvailable();
    // An error state with nothing to read would wake the loop again at once.
    if (m_fd >= 0 && lineHungUp())
        loseDevice(kPortDeviceLost, hangUpReason());
}

void TtyModemPort::onWritable()
{
    flushOutput();
}

void TtyModemPort::readAvailable()
{
    while (m_fd >= 0) {
        char buffer[4096];
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n > 0) {
            m_input.append(buffer, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            return;
        // End of file or EIO: the line hung up or the device went away.
        if (n == 0 || errno == EIO) {
            loseDevice(kPortDeviceLost, hangUpReason());
            return;
        }
        loseDevice(kPortReadFailed, systemReason(errno));
        return;
    }
}

void TtyModemPort::flushOutput()
{
    while (m_fd >= 0 && !m_output.isEmpty()) {
        const ssize_t n = ::write(m_fd, m_output.constData(), static_cast<size_t>(m_output.size()));
        if (n > 0) {
            m_output.remove(0, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            break;
        if (n < 0 && errno == EIO)
            loseDevice(kPortDeviceLost, hangUpReason());
        else
            loseDevice(kPortWriteFailed, systemReason(n < 0 ? errno : EIO));
        return;
    }
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(!m_output.isEmpty());
}

bool TtyModemPort::lineHungUp() const
{
    if (m_fd < 0)
        return false;
    pollfd p{m_fd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

QString TtyModemPort::hangUpReason() const
{
    // An unplugged adapter or a closed pseudo-terminal takes its device
    // node along; otherwise the line itself hung up.
    if (const int missing = missingDevice(m_device))
        return systemReason(missing);
    return QStringLiteral("the line hung up");
}

void TtyModemPort::loseDevice(int code, const QString& reason)
{
    // The first failure is the one told.
    if (m_pendingFailure == 0) {
        m_pendingFailure = code;
        m_pendingReason = reason;
    }
    releaseDescriptor();
}

} // namespace kelvaro
