// SPDX-License-Identifier: GPL-3.0-or-later
// The benchmark's yardstick for kelvaro-send's start: a bare QtCore and
// QtSerialPort program that opens the device as kelvaro-send does (2400
// bit/s, 8N1, no flow control) and writes "AT" and a CR, nothing else, then
// waits for the answer.
//   kelvaro_bench_bare DEVICE     writes its AT to DEVICE
//   kelvaro_bench_bare --version  prints a line and ends

#include <QCoreApplication>
#include <QSerialPort>
#include <cstdio>
#include <cstring>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 64;
    if (std::strcmp(argv[1], "--version") == 0) {
        std::printf("kelvaro_bench_bare 1\n");
        return 0;
    }
    QSerialPort port(QString::fromLocal8Bit(argv[1]));
    port.setFlowControl(QSerialPort::NoFlowControl);
    port.setBaudRate(2400);
    port.setParity(QSerialPort::NoParity);
    port.setDataBits(QSerialPort::Data8);
    port.setStopBits(QSerialPort::OneStop);
    if (!port.open(QIODevice::ReadWrite))
        return 1;
    port.setDataTerminalReady(true);
    port.write("AT\r");
    if (!port.waitForBytesWritten(5000))
        return 1;
    // A modem drops what a peer that has gone away wrote: stay until it
    // has answered or gone itself.
    port.waitForReadyRead(5000);
    return 0;
}
