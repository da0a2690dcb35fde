// SPDX-License-Identifier: GPL-3.0-or-later
#include "port/LineSettings.h"

#include <QTest>

using namespace kelvaro;

// Checks how a text of speed, parity, data bits and stop bits becomes termios values, and what
// applying them does to existing terminal settings. The parse table covers accepted and refused
// texts; appliedRaw() takes one accepted text on to applyTo(). Everything happens on values in
// memory, so no device is needed.
class TestLineSettings : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void appliedRaw();
};

void TestLineSettings::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("understood");
    QTest::addColumn<int>("speed");
    // The c_cflag bits for character size, parity and stop bits. Refused rows hold 0 here and in
    // speed, which parse() never compares.
    QTest::addColumn<int>("shape");

    // clang-format off
    QTest::newRow("the call's own")         << "2400,N,8,1"     << true  << int(B2400)    << int(CS8);
    QTest::newRow("even, 7 bits, 2 stop")   << "9600,E,7,2"     << true  << int(B9600)    << int(CS7 | PARENB | CSTOPB);
    QTest::newRow("odd, small letter")      << "1200,o,8,1"     << true  << int(B1200)    << int(CS8 | PARENB | PARODD);
    // CMSPAR makes the parity bit constant: with PARODD it is always 1 (mark), without it, as in
    // the next row, always 0 (space).
    QTest::newRow("mark")                   << "300,M,7,1"      << true  << int(B300)     << int(CS7 | PARENB | PARODD | CMSPAR);
    QTest::newRow("space, 6 bits")          << "19200,S,6,1"    << true  << int(B19200)   << int(CS6 | PARENB | CMSPAR);
    // termios has no flag for 1.5 stop bits: CSTOPB stands for them at 5 data bits and for 2
    // otherwise. That is why "1.5" with 8 bits is refused below.
    QTest::newRow("5 bits, 1.5 stop")       << "110,N,5,1.5"    << true  << int(B110)     << int(CS5 | CSTOPB);
    QTest::newRow("blanks around")          << " 2400, n ,8, 1" << true  << int(B2400)    << int(CS8);
    QTest::newRow("fastest")                << "4000000,N,8,1"  << true  << int(B4000000) << int(CS8);
    QTest::newRow("three parts")            << "2400,N,8"       << false << 0             << 0;
    QTest::newRow("five parts")             << "2400,N,8,1,1"   << false << 0             << 0;
    QTest::newRow("unknown parity")         << "2400,X,8,1"     << false << 0             << 0;
    QTest::newRow("9 data bits")            << "2400,N,9,1"     << false << 0             << 0;
    QTest::newRow("4 data bits")            << "2400,N,4,1"     << false << 0             << 0;
    QTest::newRow("3 stop bits")            << "2400,N,8,3"     << false << 0             << 0;
    QTest::newRow("1.5 stop with 8 bits")   << "2400,N,8,1.5"   << false << 0             << 0;
    QTest::newRow("a speed termios lacks")  << "2401,N,8,1"     << false << 0             << 0;
    QTest::newRow("speed not a number")     << "fast,N,8,1"     << false << 0             << 0;
    QTest::newRow("empty")                  << ""               << false << 0             << 0;
    // clang-format on
}

void TestLineSettings::parse()
{
    QFETCH(QString, text);
    QFETCH(bool, understood);
    QFETCH(int, speed);
    QFETCH(int, shape);
    const std::optional<LineSettings> line = LineSettings::parse(text);
    QCOMPARE(line.has_value(), understood);
    // A refused text has no value to look into.
    if (!line)
        return;
    QCOMPARE(int(line->speed), speed);
    QCOMPARE(int(line->shape), shape);
}

void TestLineSettings::appliedRaw()
{
    // A terminal's cooked defaults, hardware flow control and all, become
    // a raw 8N1 line that reads nothing as EAGAIN and hangs up on close.
    termios t{};
    // Every flag set here must be gone afterwards; starting from zero, the checks would pass even
    // if applyTo() cleared nothing.
    t.c_iflag = ICRNL | IXON | IXOFF | ISTRIP;
    t.c_oflag = OPOST | ONLCR;
    t.c_lflag = ICANON | ECHO | ISIG | IEXTEN;
    t.c_cflag = CS7 | PARENB | CSTOPB | CRTSCTS;
    LineSettings::parse(QStringLiteral("2400,N,8,1"))->applyTo(t);
    QCOMPARE(int(::cfgetospeed(&t)), int(B2400));
    QCOMPARE(int(::cfgetispeed(&t)), int(B2400));
    // CSIZE masks the whole size field, so a CS7 left behind would show. CS8 alone also means no
    // parity, one stop bit and no hardware flow control.
    QCOMPARE(t.c_cflag & (CSIZE | PARENB | CSTOPB | CRTSCTS), tcflag_t(CS8));
    QCOMPARE(t.c_cflag & (CLOCAL | CREAD | HUPCL), tcflag_t(CLOCAL | CREAD | HUPCL));
    QCOMPARE(t.c_iflag & (ICRNL | IXON | IXOFF | ISTRIP), tcflag_t(0));
    QCOMPARE(t.c_oflag & OPOST, tcflag_t(0));
    QCOMPARE(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), tcflag_t(0));
    // With VMIN 0 an empty line would read as 0 bytes, just like a hang-up. With 1, a non-blocking
    // read gives EAGAIN instead.
    QCOMPARE(int(t.c_cc[VMIN]), 1);
    QCOMPARE(int(t.c_cc[VTIME]), 0);
}

QTEST_APPLESS_MAIN(TestLineSettings)
#include "tst_line_settings.moc"
