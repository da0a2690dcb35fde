// SPDX-License-Identifier: GPL-3.0-or-later
#include "call/QtModemPort.h"

#include "call/PortErrorCodes.h"
#include "settings/CodedError.h"
#include "settings/PortDevice.h"
#include "settings/SettingsStore.h"

#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace kelvaro {

namespace {

[[noreturn]] void fail(int code, const QString& detail)
{
    throw CodedError(code, QStringLiteral("%1: %2")
                               .arg(QString::fromLatin1(portErrorMeaning(code)), detail)
                               .toStdString());
}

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

} // namespace

QtModemPort::QtModemPort(const SettingsStore& store) : m_store(store)
{
    m_port.setFlowControl(QSerialPort::NoFlowControl);
    QObject::connect(&m_port, &QSerialPort::errorOccurred,
                     [this](QSerialPort::SerialPortError error) { onError(error); });
}

QtModemPort::~QtModemPort()
{
    close();
}

void QtModemPort::setCommPort(qint16 number)
{
    if (number < 1)
        fail(kPortInvalid, QStringLiteral("COM%1").arg(number));
    m_device = portDevicePath(m_store, number);
    m_port.setPortName(m_device);
}

void QtModemPort::setSettings(const QString& settings)
{
    const QStringList parts = settings.split(u',');
    if (parts.size() != 4)
        fail(kPortBadSettings, settings);
    bool ok = false;
    const int speed = parts[0].trimmed().toInt(&ok);
    if (!ok || speed <= 0)
        fail(kPortBadSettings, settings);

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
        fail(kPortBadSettings, settings);

    const int bits = parts[2].trimmed().toInt(&ok);
    if (!ok || bits < 5 || bits > 8)
        fail(kPortBadSettings, settings);

    QSerialPort::StopBits stop = QSerialPort::OneStop;
    const QString s = parts[3].trimmed();
    if (s == u"1")
        stop = QSerialPort::OneStop;
    else if (s == u"1.5")
        stop = QSerialPort::OneAndHalfStop;
    else if (s == u"2")
        stop = QSerialPort::TwoStop;
    else
        fail(kPortBadSettings, settings);

    // Qt keeps these for the next open(); on an open port they apply at once.
    if (!m_port.setBaudRate(speed) || !m_port.setParity(parity) ||
        !m_port.setDataBits(static_cast<QSerialPort::DataBits>(bits)) ||
        !m_port.setStopBits(stop) || !m_port.setFlowControl(QSerialPort::NoFlowControl))
        fail(kPortBadSettings, m_port.errorString());
}

void QtModemPort::open()
{
    if (m_port.isOpen())
        fail(kPortInUse, m_device);
    if (m_device.isEmpty())
        fail(kPortInvalid, QStringLiteral("no port chosen"));
#ifdef Q_OS_UNIX
    if (!QFileInfo::exists(m_device))
        fail(kPortInvalid, m_device);
#endif
    m_pendingFailure = 0;
    m_opening = true;
    const bool opened = m_port.open(QIODevice::ReadWrite);
    m_opening = false;
    if (!opened) {
        const QSerialPort::SerialPortError error = m_port.error();
        const QString detail = m_device + QStringLiteral(": ") + m_port.errorString();
        m_port.clearError();
        switch (error) {
        case QSerialPort::DeviceNotFoundError:
            fail(kPortInvalid, detail);
        case QSerialPort::PermissionError:
#ifdef Q_OS_UNIX
            // Qt says PermissionError both for a held lock file or an
            // exclusive/busy device and for a device file we may not open.
            if (::access(QFile::encodeName(m_device).constData(), R_OK | W_OK) != 0)
                fail(kPortNoAccess, detail);
#endif
            fail(kPortInUse, detail);
        default:
            fail(kPortOpenFailed, detail);
        }
    }
    m_port.setDataTerminalReady(true);
    m_pendingFailure = 0;
}

void QtModemPort::close()
{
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

bool QtModemPort::isOpen() const
{
    return m_port.isOpen();
}

void QtModemPort::throwPendingFailure()
{
    if (m_pendingFailure != 0) {
        const int code = m_pendingFailure;
        m_pendingFailure = 0;
        fail(code, m_pendingText);
    }
    if (!m_port.isOpen())
        fail(kPortNotOpen, m_device);
}

void QtModemPort::onError(QSerialPort::SerialPortError error)
{
    if (m_opening || error == QSerialPort::NoError || error == QSerialPort::TimeoutError)
        return;
    if (!m_port.isOpen() && error != QSerialPort::ResourceError)
        return;
    if (m_pendingFailure == 0) {
        m_pendingFailure = failureCodeOf(error);
        // An unplugged adapter or a closed pseudo-terminal takes its
        // device node along; Qt calls that a read or write error.
        if (!QFileInfo::exists(m_device))
            m_pendingFailure = kPortDeviceLost;
        m_pendingText = m_device + QStringLiteral(": ") + m_port.errorString();
    }
}

} // namespace kelvaro
