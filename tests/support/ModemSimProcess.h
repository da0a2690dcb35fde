// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QSerialPort>
#include <QStringList>
#include <memory>

// modemsim started as a process: its device path from the first stdout line
// and its call records from the lines after it.
class ModemSimProcess : public QObject
{
    Q_OBJECT
public:
    ~ModemSimProcess() override;
    static QString program();

    bool start(const QStringList& arguments);
    QString device() const { return m_device; }
    QList<QJsonObject> records() const;
    bool waitForRecords(int count, int timeoutMs = 5000) const;
    QProcess& process() { return m_process; }

private:
    QProcess m_process;
    QByteArray m_out;
    QString m_device;
};

// The other side: a QSerialPort at 2400,8N1 that keeps every chunk it read.
class SimPort : public QObject
{
    Q_OBJECT
public:
    bool open(const QString& device);
    void close() { m_port.close(); }
    void send(const QByteArray& line) { m_port.write(line + '\r'); }
    // Waits until exactly `expected` has been received since the last clear.
    bool waitForExactly(const QByteArray& expected, int timeoutMs = 3000);
    void clear();
    QByteArray received() const { return m_received; }
    QList<QByteArray> chunks() const { return m_chunks; }
    QSerialPort& port() { return m_port; }

private:
    QSerialPort m_port;
    QByteArray m_received;
    QList<QByteArray> m_chunks;
};
