// SPDX-License-Identifier: GPL-3.0-or-later
#include "call/QtModemPort.h"

#include "call/PortError.h"
#include "call/PortErrorCodes.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>

#ifdef Q_OS_UNIX
#include <poll.h>
#include <unistd.h>
#endif

namespace kelvaro {

namespace {

int failureCodeOf(QSerialPort::SerialPortError error)
{
    switch (error) {
    case QSerialPort::ResourceError:
        return kPortDeviceLost;
    case QSerialPort::WriteError:
        return kPortWriteFailed;
    case QSerialPort::ReadError:
        return kPortReadFailed;
    case QSerialPort::NotOpenError:
        return kPortNotOpen;
    case QSerialPort::DeviceNotFoundError:
        return kPortDeviceLost;
    default:
        return kPortReadFailed;
    }
}

// 0 when the device node is there, else the system's error number.
int missingDevice(const QString& device)
{
#ifdef Q_OS_UNIX
    return ::access(QFile::encodeName(device).constData(), F_OK) == 0 ? 0 : errno;
#else
    return QFileInfo::exists(device) ? 0 : ENOENT;
#endif
}

} // namespace

QtModemPort::QtModemPort(PortDeviceResolver resolveDevice)
    : m_resolveDevice(std::move(resolveDevice))
{
    m_port.setFlowControl(QSerialPort::NoFlowControl);
    QObject::connect(&m_port, &QSerialPort::errorOccurred,
                     [this](QSerialPort::SerialPortError error) { onError(error); });
}

QtModemPort::~QtModemPort()
{
    close();
}

void QtModemPort::fail(int code, const QString& reason) const
{
    throw PortError(code, m_device, reason);
}

void QtModemPort::setCommPort(qint16 number)
{
    if (number < 1) {
        m_device.clear();
        fail(kPortInvalid, QStringLiteral("COM%1").arg(number));
    }
    m_device = m_resolveDevice(number);
    m_port.setPortName(m_device);
}

void QtModemPort::setSettings(const QString& settings)
{
    const QString notUnderstood =
        QStringLiteral("line settings \"%1\" not understood").arg(settings);
    const QStringList parts = settings.split(u',');
    if (parts.size() != 4)
        fail(kPortBadSettings, notUnderstood);
    bool ok = false;
    const int speed = parts[0].trimmed().toInt(&ok);
    if (!ok || speed <= 0)
        fail(kPortBadSettings, notUnderstood);

    QSerialPort::Parity parity = QSerialPort::NoParity;
    const QString p = parts[1].trimmed().toUpper();
    if (p == u"N")
        parity = QSerialPort::NoParity;
    else if (p == u"E")
        parity = QSerialPort::EvenParity;
    else if (p == u"O")
        parity = QSerialPort::OddParity;
    else if (p == u"M")
        parity = QSerialPort::MarkParity;
    else if (p == u"S")
        parity = QSerialPort::SpaceParity;
    else
        fail(kPortBadSettings, notUnderstood);

    const int bits = parts[2].trimmed().toInt(&ok);
    if (!ok || bits < 5 || bits > 8)
        fail(kPortBadSettings, notUnderstood);

    QSerialPort::StopBits stop = QSerialPort::OneStop;
    const QString s = parts[3].trimmed();
    if (s == u"1")
        stop = QSerialPort::OneStop;
    else if (s == u"1.5")
        stop = QSerialPort::OneAndHalfStop;
    else if (s == u"2")
        stop = QSerialPort::TwoStop;
    else
        fail(kPortBadSettings, notUnderstood);

    // Qt keeps these for the next open(); on an open port they apply at once.
    if (!m_port.setBaudRate(speed) || !m_port.setParity(parity) ||
        !m_port.setDataBits(static_cast<QSerialPort::DataBits>(bits)) ||
        !m_port.setStopBits(stop) || !m_port.setFlowControl(QSerialPort::NoFlowControl))
        fail(kPortBadSettings, m_port.errorString());
}

void QtModemPort::open()
{
    if (m_port.isOpen())
        fail(kPortInUse, QStringLiteral("already open"));
    if (m_device.isEmpty())
        fail(kPortInvalid, QStringLiteral("no port chosen"));
    if (const int missing = missingDevice(m_device)) {
        // A folder on the way that may not be searched hides the device.
        fail(missing == EACCES ? kPortNoAccess : kPortInvalid, qt_error_string(missing));
    }
    m_pendingFailure = 0;
    m_deviceLost = false;
    m_opening = true;
    const bool opened = m_port.open(QIODevice::ReadWrite);
    m_opening = false;
    if (!opened) {
        const QSerialPort::SerialPortError error = m_port.error();
        const QString reason = m_port.errorString();
        m_port.clearError();
        switch (error) {
        case QSerialPort::DeviceNotFoundError:
            fail(kPortInvalid, reason);
        case QSerialPort::PermissionError:
#ifdef Q_OS_UNIX
            // Qt says PermissionError both for a held lock file or an
            // exclusive/busy device and for a device file we may not open.
            if (::access(QFile::encodeName(m_device).constData(), R_OK | W_OK) != 0) {
                const int denied = errno;
                fail(kPortNoAccess, qt_error_string(denied));
            }
#endif
            fail(kPortInUse, reason);
        default:
            fail(kPortOpenFailed, reason);
        }
    }
    m_port.setDataTerminalReady(true);
    m_pendingFailure = 0;
}

void QtModemPort::close()
{
    m_pendingFailure = 0;
    m_deviceLost = false;
    if (!m_port.isOpen())
        return;
    // Dropping DTR is what makes a real modem hang up.
    m_port.setDataTerminalReady(false);
    m_port.close();
    m_port.clearError();
    m_pendingFailure = 0;
}

void QtModemPort::discardInput()
{
    throwPendingFailure();
    m_port.clear(QSerialPort::Input);
    // clear() drops the driver's queue; what Qt already read goes too.
    m_port.readAll();
    throwPendingFailure();
}

void QtModemPort::write(const QString& text)
{
    throwPendingFailure();
    const QByteArray bytes = text.toLatin1();
    if (m_port.write(bytes) != bytes.size())
        fail(kPortWriteFailed, m_port.errorString());
    // Hand the bytes to the device now rather than at the next yield.
    m_port.flush();
    throwPendingFailure();
}

QString QtModemPort::readAll()
{
    throwPendingFailure();
    const QByteArray bytes = m_port.readAll();
    throwPendingFailure();
    return QString::fromLatin1(bytes);
}

void QtModemPort::checkDevice()
{
    if (m_pendingFailure == 0 && !m_port.isOpen())
        return;
    throwPendingFailure();
}

bool QtModemPort::isOpen() const
{
    return m_port.isOpen();
}

void QtModemPort::throwPendingFailure()
{
    if (m_pendingFailure != 0) {
        const int code = m_pendingFailure;
        m_pendingFailure = 0;
        fail(code, m_pendingReason);
    }
    if (!m_port.isOpen())
        fail(kPortNotOpen, QStringLiteral("the port is not open"));
    // Qt does not always tell of a hang-up; the descriptor does.
    if (lineHungUp()) {
        const QString reason = hangUpReason();
        letGoOfDeadDevice();
        fail(kPortDeviceLost, reason);
    }
}

bool QtModemPort::lineHungUp() const
{
#ifdef Q_OS_UNIX
    const int fd = static_cast<int>(m_port.handle());
    if (fd < 0)
        return false;
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
#else
    return false;
#endif
}

QString QtModemPort::hangUpReason() const
{
    // An unplugged adapter or a closed pseudo-terminal takes its device
    // node along; otherwise the line itself hung up.
    if (const int missing = missingDevice(m_device))
        return qt_error_string(missing);
    return QStringLiteral("the line hung up");
}

void QtModemPort::letGoOfDeadDevice()
{
    m_deviceLost = true;
    if (m_port.isOpen())
        m_port.close();
    m_port.clearError();
}

void QtModemPort::onError(QSerialPort::SerialPortError error)
{
    if (m_opening || error == QSerialPort::NoError || error == QSerialPort::TimeoutError)
        return;
    if (m_deviceLost || m_pendingFailure != 0)
        return;
    if (!m_port.isOpen() && error != QSerialPort::ResourceError)
        return;
    if (lineHungUp()) {
        m_pendingFailure = kPortDeviceLost;
        m_pendingReason = hangUpReason();
        m_deviceLost = true;
        // Closing here would delete Qt's read notifier inside its own
        // handler; let go of the descriptor as soon as this handler is done.
        QMetaObject::invokeMethod(
            &m_port,
            [this] {
                if (m_deviceLost)
                    letGoOfDeadDevice();
            },
            Qt::QueuedConnection);
        return;
    }
    m_pendingFailure = failureCodeOf(error);
    if (missingDevice(m_device) != 0)
        m_pendingFailure = kPortDeviceLost;
    m_pendingReason = m_port.errorString();
}

} // namespace kelvaro
