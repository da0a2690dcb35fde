// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/ModemSimProcess.h"

#include <QDir>
#include <QJsonDocument>
#include <QTest>

// Runs modemsim for a test and talks to it through a serial port. start() takes the first output
// line as the device path, and records() parses the later ones afresh at each call. Both classes
// collect data in signal handlers, so a test sees new data only after a wait that processes
// events, such as QTest::qWaitFor.
QString ModemSimProcess::program()
{
    return QDir(qEnvironmentVariable("KELVARO_BIN_DIR")).filePath(QStringLiteral("modemsim"));
}

ModemSimProcess::~ModemSimProcess()
{
    // If five seconds are not enough, QProcess's own destructor kills the process.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        m_process.waitForFinished(5000);
    }
}

bool ModemSimProcess::start(const QStringList& arguments)
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    connect(&m_process, &QProcess::readyReadStandardOutput, this,
            [this] { m_out += m_process.readAllStandardOutput(); });
    m_process.start(program(), arguments);
    if (!m_process.waitForStarted(5000))
        return false;
    // A read may end in mid-line, so the path counts as complete only at its newline.
    if (!QTest::qWaitFor([this] { return m_out.contains('\n'); }, 5000))
        return false;
    m_device = QString::fromLocal8Bit(m_out.left(m_out.indexOf('\n')));
    return m_device.startsWith(u'/');
}

QList<QJsonObject> ModemSimProcess::records() const
{
    QList<QJsonObject> list;
    const QList<QByteArray> lines = m_out.split('\n');
    // Index 0 is the device path, and the text after a final newline is an empty piece.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (!lines[i].isEmpty())
            list.append(QJsonDocument::fromJson(lines[i]).object());
    }
    return list;
}

bool ModemSimProcess::waitForRecords(int count, int timeoutMs) const
{
    return QTest::qWaitFor([&] { return records().size() >= count; }, timeoutMs);
}

bool SimPort::open(const QString& device)
{
    m_port.setPortName(device);
    m_port.setBaudRate(QSerialPort::Baud2400);
    m_port.setDataBits(QSerialPort::Data8);
    m_port.setParity(QSerialPort::NoParity);
    m_port.setStopBits(QSerialPort::OneStop);
    m_port.setFlowControl(QSerialPort::NoFlowControl);
    connect(&m_port, &QSerialPort::readyRead, this, [this] {
        const QByteArray chunk = m_port.readAll();
        m_chunks.append(chunk);
        m_received += chunk;
    });
    return m_port.open(QIODevice::ReadWrite);
}

bool SimPort::waitForExactly(const QByteArray& expected, int timeoutMs)
{
    // Stop early once more than expected has come: that can only get worse.
    (void)QTest::qWaitFor([&] { return m_received.size() >= expected.size(); }, timeoutMs);
    // The comparison alone decides: for "OK", both "O" at the timeout and "OKX" give false.
    return m_received == expected;
}

void SimPort::clear()
{
    m_received.clear();
    m_chunks.clear();
}
