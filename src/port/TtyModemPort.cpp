// SPDX-License-Identifier: GPL-3.0-or-later
#include "port/TtyModemPort.h"

#include "call/PortError.h"
#include "call/PortErrorCodes.h"
#include "port/DeviceAccess.h"
#include "port/PortHolder.h"

#include <QFile>
#include <QSocketNotifier>
#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <utility>

namespace kelvaro {

namespace {

struct Speed
{
    int bits;
    speed_t code;
};

constexpr std::array<Speed, 30> kSpeeds{{
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
}};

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
    const QString notUnderstood =
        QStringLiteral("line settings \"%1\" not understood").arg(settings);
    const QStringList parts = settings.split(u',');
    if (parts.size() != 4)
        fail(kPortBadSettings, notUnderstood);
    Line line;
    bool ok = false;
    const int speed = parts[0].trimmed().toInt(&ok);
    const auto known = std::find_if(kSpeeds.begin(), kSpeeds.end(),
                                    [speed](const Speed& s) { return s.bits == speed; });
    if (!ok || known == kSpeeds.end())
        fail(kPortBadSettings, notUnderstood);
    line.speed = known->code;

    const QString parity = parts[1].trimmed().toUpper();
    if (parity == u"N")
        line.cflag = 0;
    else if (parity == u"E")
        line.cflag = PARENB;
    else if (parity == u"O")
        line.cflag = PARENB | PARODD;
    else if (parity == u"M")
        line.cflag = PARENB | CMSPAR | PARODD;
    else if (parity == u"S")
        line.cflag = PARENB | CMSPAR;
    else
        fail(kPortBadSettings, notUnderstood);

    const int bits = parts[2].trimmed().toInt(&ok);
    if (!ok || bits < 5 || bits > 8)
        fail(kPortBadSettings, notUnderstood);
    line.cflag |= bits == 5 ? CS5 : bits == 6 ? CS6 : bits == 7 ? CS7 : CS8;

    // A UART sends 1.5 stop bits for "two" only with 5 data bits.
    const QString stop = parts[3].trimmed();
    if (stop == u"2" || (stop == u"1.5" && bits == 5))
        line.cflag |= CSTOPB;
    else if (stop != u"1")
        fail(kPortBadSettings, notUnderstood);

    m_line = line;
    // Kept for the next open(); on an open port they apply at once.
    if (m_fd >= 0)
        applyLine();
}

void TtyModemPort::applyLine() const
{
    termios t{};
    if (::tcgetattr(m_fd, &t) != 0)
        fail(kPortBadSettings, systemReason(errno));
    ::cfmakeraw(&t);
    t.c_cflag &= ~tcflag_t(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    // No modem-control lines in the way, and DTR dropped on the last close.
    t.c_cflag |= m_line.cflag | CLOCAL | CREAD | HUPCL;
    t.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY);
    // With VMIN 0 a read of nothing would return 0, which is how end of file
    // reads; with 1 it fails with EAGAIN on the non-blocking descriptor.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (::cfsetispeed(&t, m_line.speed) != 0 || ::cfsetospeed(&t, m_line.speed) != 0 ||
        ::tcsetattr(m_fd, TCSANOW, &t) != 0)
        fail(kPortBadSettings, systemReason(errno));
}

void TtyModemPort::open()
{
    if (m_fd >= 0)
        fail(kPortInUse, QStringLiteral("already open"));
    if (m_device.isEmpty())
        fail(kPortInvalid, QStringLiteral("no port chosen"));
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
        releaseDescriptor();
        if (error == EWOULDBLOCK)
            fail(kPortInUse, holderText());
        fail(kPortOpenFailed, systemReason(error));
    }
    // Other programs' opens fail while we hold it (not root's); a file
    // that is no terminal fails on the next call.
    ::ioctl(m_fd, TIOCEXCL);
    termios t{};
    if (::tcgetattr(m_fd, &t) != 0)
        failOpening(kPortOpenFailed, systemReason(errno));
    try {
        applyLine();
    } catch (const PortError&) {
        releaseDescriptor();
        throw;
    }
    // Opening raises DTR already; say so for a port that was left low.
    // Pseudo-terminals have no modem lines.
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
