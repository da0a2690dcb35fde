// SPDX-License-Identifier: GPL-3.0-or-later
#include "call/CallSettings.h"
#include "call/PortError.h"
#include "call/PortErrorCodes.h"
#include "call/QtCallTimers.h"
#include "call/QtEventPump.h"
#include "call/SendCall.h"
#include "call/StoredCallRecords.h"
#include "call/SystemClock.h"
#include "core/CodedError.h"
#include "message/MessageEncoder.h"
#include "port/PortHolder.h"
#include "port/TtyModemPort.h"
#include "port/UucpLock.h"
#include "settings/PortDevice.h"
#include "settings/SettingsStore.h"
#include "state/SharedState.h"
#include "support/Pty.h"
#include "support/RecordingBoxes.h"
#include "support/RecordingView.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QProcess>
#include <QSet>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <ctime>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

using namespace kelvaro;
using namespace std::chrono_literals;

namespace {

// The devices the store maps the COM numbers to, as tonsend's port finds them.
PortDeviceResolver devicesOf(const SettingsStore& store)
{
    return [&store](qint16 comNumber) { return portDevicePath(store, comNumber); };
}

// The modem's device, with the modem's side of the line.
struct Pty : test::Pty
{
    // A modem that answers every line "OK": what the port wrote goes to
    // `received`, and each carriage return in it gets its "OK". False when
    // nothing could be read.
    bool answerOk(QByteArray& received)
    {
        char buffer[256];
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        received.append(buffer, n);
        for (qsizetype i = 0; i < QByteArray(buffer, n).count('\r'); ++i)
            (void)!::write(master, "\r\nOK\r\n", 6);
        return true;
    }
    // What the port wrote, waiting up to a second for it.
    QByteArray readFromPort(int wanted)
    {
        QByteArray got;
        QElapsedTimer timer;
        timer.start();
        while (got.size() < wanted && timer.elapsed() < 1000) {
            QCoreApplication::processEvents();
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, 10) == 1) {
                char buffer[256];
                const ssize_t n = ::read(master, buffer, sizeof buffer);
                if (n > 0)
                    got.append(buffer, n);
            }
        }
        return got;
    }
    void send(const QByteArray& bytes)
    {
        QVERIFY(::write(master, bytes.constData(), bytes.size()) == bytes.size());
    }
};

int codeOf(const std::function<void()>& operation)
{
    try {
        operation();
    } catch (const CodedError& error) {
        return error.code();
    }
    return 0;
}

// Reads what the port has until `text` came, for up to a second.
QString readUntil(ModemPort& port, const QString& text)
{
    QString got;
    QElapsedTimer timer;
    timer.start();
    while (!got.contains(text) && timer.elapsed() < 1000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        got += port.readAll();
    }
    return got;
}

} // namespace

class TestTtyModemPort : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void devicePaths_data();
    void devicePaths();
    void talksOnTheLine();
    void discardsWaitingInput();
    void noSuchDevice_data();
    void noSuchDevice();
    void deviceInUse();
    void operationsOnClosedPort();
    void badLineSettings_data();
    void badLineSettings();
    void lineSettingsReachTheDevice_data();
    void lineSettingsReachTheDevice();
    void deviceGoneMidCall();
    void timersTickIntoTheirHandler();
    void wholeCallOnPty();
    void openFailureNamesTheDevice_data();
    void openFailureNamesTheDevice();
    void deadDeviceDoesNotWakeTheLoop();
    void deviceGoneDuringAWait();
    void liveLockIsHonouredBeforeOpening();
    void flockKeepsTwoPortsApart();
    void staleLockOfAnotherUser_data();
    void staleLockOfAnotherUser();
    void twoOpenersNeverShareThePort();
    void deniedDeviceSaysWhoMayOpenIt_data();
    void deniedDeviceSaysWhoMayOpenIt();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<SettingsStore> m_store;
};

void TestTtyModemPort::init()
{
    // Port details stay off standard error: the tests read them from the
    // box and the result.
    QLoggingCategory::setFilterRules(QStringLiteral("kelvaro.call.warning=false"));
    m_dir = std::make_unique<QTemporaryDir>();
    m_store = std::make_unique<SettingsStore>(m_dir->filePath(QStringLiteral("Pirouna.conf")));
}

void TestTtyModemPort::devicePaths_data()
{
    QTest::addColumn<int>("com");
    QTest::addColumn<QString>("stored"); // null: no key
    QTest::addColumn<QString>("device");

    // clang-format off
    QTest::newRow("COM1 without a key")   << 1 << QString()      << "/dev/ttyS0";
    QTest::newRow("COM8 without a key")   << 8 << QString()      << "/dev/ttyS7";
    QTest::newRow("COM2 mapped")          << 2 << "/dev/ttyUSB0" << "/dev/ttyUSB0";
    QTest::newRow("COM3 mapped to empty") << 3 << ""             << "/dev/ttyS2";
    // clang-format on
}

void TestTtyModemPort::devicePaths()
{
    QFETCH(int, com);
    QFETCH(QString, stored);
    QFETCH(QString, device);
    if (!stored.isNull())
        m_store->WriteSetting(QStringLiteral("PortDevice"), QStringLiteral("COM%1").arg(com),
                              stored);
    QCOMPARE(portDevicePath(*m_store, com), device);
}

void TestTtyModemPort::talksOnTheLine()
{
    Pty pty;
    QVERIFY(!pty.path.isEmpty());
    m_store->WriteSetting(QStringLiteral("PortDevice"), QStringLiteral("COM1"), pty.path);
    TtyModemPort port(devicesOf(*m_store));
    port.setCommPort(1);
    port.setSettings(QStringLiteral("2400,N,8,1"));
    port.open();
    QVERIFY(port.isOpen());
    QCOMPARE(port.devicePath(), pty.path);

    termios t{};
    QCOMPARE(::tcgetattr(pty.slave, &t), 0);
    QCOMPARE(::cfgetospeed(&t), speed_t(B2400));
    QCOMPARE(t.c_cflag & CSIZE, tcflag_t(CS8));
    QCOMPARE(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), tcflag_t(0));
    QCOMPARE(t.c_iflag & (IXON | IXOFF), tcflag_t(0));

    QCOMPARE(port.readAll(), QString());
    port.write(QStringLiteral("ATDT#;\r"));
    QCOMPARE(pty.readFromPort(7), QByteArray("ATDT#;\r"));
    pty.send("\r\nOK\r\n");
    QCOMPARE(readUntil(port, QStringLiteral("OK\r\n")), QStringLiteral("\r\nOK\r\n"));

    port.close();
    QVERIFY(!port.isOpen());
    port.close(); // closing again does nothing
}

void TestTtyModemPort::discardsWaitingInput()
{
    Pty pty;
    m_store->WriteSetting(QStringLiteral("PortDevice"), QStringLiteral("COM1"), pty.path);
    TtyModemPort port(devicesOf(*m_store));
    port.setCommPort(1);
    port.setSettings(QStringLiteral("2400,N,8,1"));
    port.open();

    // Some read by Qt already, some still in the device's queue.
    pty.send("late OK\r\n");
    QTest::qWait(50);
    pty.send("later\r\n");
    port.discardInput();
    pty.send("fresh\r");
    QCOMPARE(readUntil(port, QStringLiteral("fresh\r")), QStringLiteral("fresh\r"));
}

void TestTtyModemPort::noSuchDevice_data()
{
    QTest::addColumn<int>("com");
    QTest::addColumn<QString>("device");

    QTest::newRow("mapped to nothing") << 2 << "/dev/kelvaro-no-such-tty";
    QTest::newRow("COM0") << 0 << "";
    QTest::newRow("negative") << -3 << "";
}

void TestTtyModemPort::noSuchDevice()
{
    QFETCH(int, com);
    QFETCH(QString, device);
    if (!device.isEmpty())
        m_store->WriteSetting(QStringLiteral("PortDevice"), QStringLiteral("COM%1").arg(com),
                              device);
    TtyModemPort port(devicesOf(*m_store));
    QCOMPARE(codeOf([&] {
                 port.setCommPort(static_cast<qint16>(com));
                 port.setSettings(QStringLiteral("2400,N,8,1"));
                 port.open();
             }),
             kPortInvalid);
    QVERIFY(!port.isOpen());
}

void TestTtyModemPort::deviceInUse()
{
    Pty pty;
    m_store->WriteSetting(QStringLiteral("PortDevice"), QStringLiteral("COM1"), pty.path);
    TtyModemPort first(devicesOf(*m_store));
    first.setCommPort(1);
    first.open();
    QCOMPARE(codeOf([&] { first.open(); }), kPortInUse);

    // Another holder of the device: its lock file or its exclusive use.
    TtyModemPort second(devicesOf(*m_store));
    second.setCommPort(1);
    QCOMPARE(codeOf([&] { second.open(); }), kPortInUse);
    QVERIFY(!second.isOpen());
    QVERIFY(first.isOpen());

    first.close();
    second.open();
    QVERIFY(second.isOpen());
}

void TestTtyModemPort::operationsOnClosedPort()
{
    TtyModemPort port(devicesOf(*m_store));
    QCOMPARE(codeOf([&] { port.write(QStringLiteral("AT\r")); }), kPortNotOpen);
    QCOMPARE(codeOf([&] { port.readAll(); }), kPortNotOpen);
    QCOMPARE(codeOf([&] { port.discardInput(); }), kPortNotOpen);
    QCOMPARE(codeOf([&] { port.open(); }), kPortInvalid); // no port chosen
}

void TestTtyModemPort::badLineSettings_data()
{
    QTest::addColumn<QString>("settings");
    QTest::newRow("three parts") << "2400,N,8";
    QTest::newRow("parity") << "2400,X,8,1";
    QTest::newRow("data bits") << "2400,N,9,1";
    QTest::newRow("stop bits") << "2400,N,8,3";
    QTest::newRow("speed") << "fast,N,8,1";
}

void TestTtyModemPort::badLineSettings()
{
    QFETCH(QString, settings);
    TtyModemPort port(devicesOf(*m_store));
    QCOMPARE(codeOf([&] { port.setSettings(settings); }), kPortBadSettings);
}

void TestTtyModemPort::lineSettingsReachTheDevice_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<int>("speed");
    QTest::addColumn<int>("flags"); // PARODD, CMSPAR and CSTOPB as set

    // clang-format off
    QTest::newRow("the call's own") << "2400,N,8,1"   << int(B2400)   << 0;
    QTest::newRow("odd, 2 stop")    << "9600,O,7,2"   << int(B9600)   << int(PARODD | CSTOPB);
    QTest::newRow("mark")           << "300,M,7,1"    << int(B300)    << int(PARODD | CMSPAR);
    QTest::newRow("fast")           << "115200,N,8,1" << int(B115200) << 0;
    // clang-format on
}

void TestTtyModemPort::lineSettingsReachTheDevice()
{
    // Set before the opening and again on the open port: both reach the
    // device, always raw, without flow control and with the hang-up on close.
    // A pseudo-terminal keeps 8 data bits and no parity whatever is set.
    QFETCH(QString, settings);
    QFETCH(int, speed);
    QFETCH(int, flags);
    Pty pty;
    m_store->WriteSetting(QStringLiteral("PortDevice"), QStringLiteral("COM1"), pty.path);
    TtyModemPort port(devicesOf(*m_store));
    port.setCommPort(1);
    const tcflag_t shape = PARODD | CMSPAR | CSTOPB;
    for (bool open : {false, true}) {
        if (open) {
            port.setSettings(QStringLiteral("2400,N,8,1"));
            port.open();
        }
        port.setSettings(settings);
        if (!open)
            port.open();
        termios t{};
        QCOMPARE(::tcgetattr(pty.slave, &t), 0);
        QCOMPARE(int(::cfgetospeed(&t)), speed);
        QCOMPARE(int(::cfgetispeed(&t)), speed);
        QCOMPARE(int(t.c_cflag & shape), flags);
        QCOMPARE(t.c_cflag & (CLOCAL | CREAD | HUPCL | CRTSCTS), tcflag_t(CLOCAL | CREAD | HUPCL));
        QCOMPARE(t.c_iflag & (IXON | IXOFF | ICRNL | ISTRIP), tcflag_t(0));
        QCOMPARE(t.c_lflag & (ICANON | ECHO | ISIG), tcflag_t(0));
        QCOMPARE(t.c_oflag & OPOST, tcflag_t(0));
        port.close();
    }
}

void TestTtyModemPort::deviceGoneMidCall()
{
    auto pty = std::make_unique<Pty>();
    m_store->WriteSetting(QStringLiteral("PortDevice"), QStringLiteral("COM1"), pty->path);
    TtyModemPort port(devicesOf(*m_store));
    port.setCommPort(1);
    port.open();
    port.write(QStringLiteral("AT\r"));
    pty.reset(); // the device goes away

    // The next operations report it; none of them waits.
    int code = 0;
    QElapsedTimer timer;
    timer.start();
    while (code == 0 && timer.elapsed() < 2000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        code = codeOf([&] {
            port.readAll();
            port.write(QStringLiteral("AT\r"));
        });
    }
    QCOMPARE(code, kPortDeviceLost);
    port.close();
    QVERIFY(!port.isOpen());
}

void TestTtyModemPort::timersTickIntoTheirHandler()
{
    QtCallTimers timers;
    QtEventPump pump;
    QList<CallTimer> ticks;
    timers.setTickHandler([&](CallTimer t) { ticks.append(t); }, this);
    timers.start(CallTimer::Settle, 20ms);
    timers.start(CallTimer::Wait, 30ms);
    QVERIFY(timers.isActive(CallTimer::Settle));
    QVERIFY(!timers.isActive(CallTimer::Countdown));
    while (!ticks.contains(CallTimer::Wait))
        pump.yieldOnce(); // sleeps until a tick; the test would hang without one
    timers.stop(CallTimer::Wait);
    QVERIFY(ticks.contains(CallTimer::Settle));
    QVERIFY(!timers.isActive(CallTimer::Wait));
    QVERIFY(timers.isActive(CallTimer::Settle));
    timers.clearTickHandler(&timers); // not the owner: stays
    timers.stopAll();
    QVERIFY(!timers.isActive(CallTimer::Settle));
}

namespace {

// One send call of "アイ１" to 0312345678 through the real port, timers and
// yield, with its log in the test's folder.
struct RealCall
{
    QString logPath;
    SharedState state;
    TtyModemPort port;
    QtCallTimers timers;
    QtEventPump pump;
    SystemClock clock;
    test::RecordingView view;
    test::RecordingBoxes boxes;
    StoredCallRecords records;
    SendCall call;

    RealCall(SettingsStore& store, const QString& log)
        : logPath(log), port(devicesOf(store)), records(store, log),
          call(
              state, [&store] { return readCallSettings(store); }, records, port, timers, pump,
              clock, view, boxes)
    {
        EncodeMessage(QStringLiteral("アイ１"), state);
        state.MessageText = QStringLiteral("アイ１");
        state.CenterDialNumber = QStringLiteral("030-77-161");
        state.DestinationNumber = QStringLiteral("0312345678");
    }
};

} // namespace

void TestTtyModemPort::wholeCallOnPty()
{
    // The real port, timers and yield with a modem on the pseudo-terminal's
    // other side that answers every line "OK", served from the same event
    // loop the call yields to. Wait times 0: only the settle ticks take time.
    Pty pty;
    m_store->WriteSetting(QStringLiteral("PortDevice"), QStringLiteral("COM1"), pty.path);
    for (int n = 1; n <= 5; ++n)
        m_store->WriteSetting(QStringLiteral("WaitTime"), QStringLiteral("Value%1").arg(n),
                              QStringLiteral("0"));
    QByteArray received;
    QSocketNotifier modem(pty.master, QSocketNotifier::Read);
    QObject::connect(&modem, &QSocketNotifier::activated, [&] {
        if (!pty.answerOk(received))
            return;
    });

    RealCall real(*m_store, m_dir->filePath(QStringLiteral("DialData.log")));
    real.call.RunSendCall();

    QCOMPARE(real.boxes.titles(), QStringList{QStringLiteral("送信完了")});
    QCOMPARE(received, QByteArray("AT\rATDT030-77-161;\rATDT0312345678;\rATDT#;\rATDT#;\r"
                                  "ATDT99#;\rATDT1;\rATDT1112#;\rATDT3;\rATDT2;\rATDT1#;\r"
                                  "ATDT1;\r"));
    QVERIFY(!real.port.isOpen());
    QVERIFY(!real.timers.isActive(CallTimer::Settle));
    QCOMPARE(real.view.closeCount(), 1);
    QCOMPARE(real.view.mainShownCount(), 1);
    QVERIFY(QFile::exists(real.logPath));
}

void TestTtyModemPort::openFailureNamesTheDevice_data()
{
    QTest::addColumn<QString>("device"); // "@" stands for a regular file of the test's own
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("systemError"); // the reason the system gives, 0: any

    QTest::newRow("no such device") << "/dev/kelvaro-no-such-tty" << kPortInvalid << ENOENT;
    QTest::newRow("a file on the way") << "@/tty" << kPortInvalid << ENOTDIR;
    QTest::newRow("not a terminal") << "@" << kPortOpenFailed << 0;
}

void TestTtyModemPort::openFailureNamesTheDevice()
{
    // The port's error carries the device and the system's reason; the
    // call's box and result show them as one line under its own text.
    QFETCH(QString, device);
    QFETCH(int, code);
    QFETCH(int, systemError);
    const QString file = m_dir->filePath(QStringLiteral("not-a-tty"));
    QFile regular(file);
    QVERIFY(regular.open(QIODevice::WriteOnly));
    regular.close();
    device.replace(u'@', file);
    m_store->WriteSetting(QStringLiteral("PortDevice"), QStringLiteral("COM1"), device);

    TtyModemPort port(devicesOf(*m_store));
    port.setCommPort(1);
    port.setSettings(QStringLiteral("2400,N,8,1"));
    QString line;
    try {
        port.open();
        QFAIL("the port opened");
    } catch (const PortError& error) {
        QCOMPARE(error.code(), code);
        QCOMPARE(error.device(), device);
        QVERIFY(!error.reason().isEmpty());
        if (systemError != 0)
            QCOMPARE(error.reason(), qt_error_string(systemError));
        line = error.detailLine();
    }
    QCOMPARE(line,
             device + QStringLiteral(": ") + qt_error_string(systemError ? systemError : ENOTTY));
    QVERIFY(!port.isOpen());

    SharedState state;
    test::RecordingBoxes boxes;
    test::RecordingView view;
    QtCallTimers timers;
    QtEventPump pump;
    SystemClock clock;
    StoredCallRecords records(*m_store, m_dir->filePath(QStringLiteral("DialData.log")));
    SendCall call(
        state, [this] { return readCallSettings(*m_store); }, records, port, timers, pump, clock,
        view, boxes);
    call.RunSendCall();
    const QString start =
        code == kPortInvalid
            ? QStringLiteral("通信ポートの番号が不正です．")
            : QStringLiteral("未対応エラーです．プログラム開発者にご報告ください．\r"
                             "ERROR Number : %1")
                  .arg(code);
    QCOMPARE(boxes.texts(), QStringList{start + u'\r' + line});
    QCOMPARE(call.result().errorDetail, line);
}

namespace {

double cpuSeconds()
{
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

} // namespace

void TestTtyModemPort::deadDeviceDoesNotWakeTheLoop()
{
    // A hung-up descriptor stays readable for good; the port must not let
    // Qt wake the event loop for it again and again.
    auto pty = std::make_unique<Pty>();
    m_store->WriteSetting(QStringLiteral("PortDevice"), QStringLiteral("COM1"), pty->path);
    TtyModemPort port(devicesOf(*m_store));
    port.setCommPort(1);
    port.open();
    pty.reset();

    QtEventPump pump;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.start(20);
    int yields = 0;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 400) {
        pump.yieldOnce();
        ++yields;
    }
    // About twenty ticks; a spinning loop makes tens of thousands of passes.
    QVERIFY2(yields < 200, qPrintable(QString::number(yields)));
    QCOMPARE(codeOf([&] { port.checkDevice(); }), kPortDeviceLost);
    QVERIFY(!port.isOpen());
}

void TestTtyModemPort::deviceGoneDuringAWait()
{
    // The modem answers the centre's dial and then goes away while the call
    // waits 30 s (wait 1): the call ends at once, without spinning.
    Pty pty;
    const QString device = pty.path;
    m_store->WriteSetting(QStringLiteral("PortDevice"), QStringLiteral("COM1"), device);
    for (int n = 1; n <= 5; ++n)
        m_store->WriteSetting(QStringLiteral("WaitTime"), QStringLiteral("Value%1").arg(n),
                              n == 1 ? QStringLiteral("30") : QStringLiteral("0"));
    QByteArray received;
    QElapsedTimer sinceGone;
    double cpuAtGone = 0;
    QSocketNotifier modem(pty.master, QSocketNotifier::Read);
    QObject::connect(&modem, &QSocketNotifier::activated, [&] {
        if (!pty.answerOk(received))
            return;
        if (received.contains("ATDT030-77-161;\r") && !sinceGone.isValid()) {
            QTimer::singleShot(300, [&] {
                modem.setEnabled(false);
                pty.closeAll();
                cpuAtGone = cpuSeconds();
                sinceGone.start();
            });
        }
    });

    RealCall real(*m_store, m_dir->filePath(QStringLiteral("DialData.log")));
    real.call.RunSendCall();

    QVERIFY(sinceGone.isValid());
    const qint64 elapsedMs = sinceGone.elapsed();
    const double cpu = cpuSeconds() - cpuAtGone;
    QVERIFY2(elapsedMs < 5000, qPrintable(QString::number(elapsedMs)));
    QVERIFY2(cpu < 1.0, qPrintable(QString::number(cpu)));
    QVERIFY(!received.contains("ATDT0312345678;"));
    QCOMPARE(real.boxes.titles(), QStringList{QStringLiteral("エラー")});
    QVERIFY2(real.boxes.texts().value(0).startsWith(
                 QStringLiteral("未対応エラーです．プログラム開発者にご報告ください．\r"
                                "ERROR Number : 8106\r") +
                 device + QStringLiteral(": ")),
             qPrintable(real.boxes.texts().value(0)));
    QCOMPARE(real.call.result().errorCode, kPortDeviceLost);
    QVERIFY(real.call.result().errorDetail.startsWith(device + QStringLiteral(": ")));
    QVERIFY(!real.port.isOpen());
    QCOMPARE(real.view.closeCount(), 1);
    QVERIFY(!QFile::exists(real.logPath));
}

namespace {

constexpr uint kNobody = 65534;
constexpr uint kLockOwner = 4321; // a user of no account, who left a lock file

// A folder for lock files that every user may write and only a file's
// owner may remove from, as /run/lock is.
struct StickyLockFolder
{
    QTemporaryDir dir;
    QString path;

    StickyLockFolder()
    {
        // Other users must reach the folder through the test's own.
        ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
        path = dir.filePath(QStringLiteral("lock"));
        QDir().mkdir(path);
        ::chmod(QFile::encodeName(path).constData(), 01777);
    }
    QString lockFor(const QString& device) const
    {
        return path + u'/' + UucpLock::fileNameFor(device);
    }
};

// setpriv's arguments that run a command as another user, without groups.
QStringList asUser(uint uid, const QStringList& command)
{
    return QStringList{QStringLiteral("--reuid=%1").arg(uid), QStringLiteral("--regid=%1").arg(uid),
                       QStringLiteral("--clear-groups"), QStringLiteral("--")} +
           command;
}

// The lock file a program of that user left when it died: it names the
// process that wrote it, in the classic UUCP form.
bool leaveStaleLock(const QString& path, uint uid)
{
    QProcess writer;
    writer.start(
        QStringLiteral("setpriv"),
        asUser(uid, {QStringLiteral("sh"), QStringLiteral("-c"),
                     QStringLiteral("printf '%10d\\n' $$ > \"$1\""), QStringLiteral("sh"), path}));
    return writer.waitForFinished(5000) && writer.exitStatus() == QProcess::NormalExit &&
           writer.exitCode() == 0;
}

// port_peer: the port opened by another process, as root or as another
// user, and held until it is stopped.
struct Peer
{
    QProcess process;
    QString said;

    bool start(uint uid, const QString& device, const QString& lockFolder)
    {
        const QString program =
            QCoreApplication::applicationDirPath() + QStringLiteral("/port_peer");
        const QStringList command{program, device, lockFolder};
        if (uid == 0)
            process.start(program, command.mid(1));
        else
            process.start(QStringLiteral("setpriv"), asUser(uid, command));
        while (!process.canReadLine() && process.waitForReadyRead(5000)) {
        }
        said = QString::fromUtf8(process.readLine()).trimmed();
        return !said.isEmpty();
    }
    // setpriv starts the peer in its own place: the PID is the peer's.
    qint64 pid() const { return process.processId(); }
    void stop()
    {
        process.closeWriteChannel();
        process.waitForFinished(5000);
    }
    ~Peer()
    {
        if (process.state() != QProcess::NotRunning) {
            stop();
            process.kill();
            process.waitForFinished(1000);
        }
    }
};

QString ownProgram()
{
    return PortHolder::programOf(QCoreApplication::applicationPid());
}

} // namespace

void TestTtyModemPort::liveLockIsHonouredBeforeOpening()
{
    // A lock of a live program: the device is not even opened, since
    // opening and closing it would drop DTR under that program's call.
    Pty pty;
    QTemporaryDir folder;
    const QString lock = folder.filePath(UucpLock::fileNameFor(pty.path));
    QProcess holder;
    holder.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    QVERIFY(holder.waitForStarted());
    QFile file(lock);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::number(holder.processId()).rightJustified(10) + '\n');
    file.close();

    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    QVERIFY(watch >= 0);
    QVERIFY(::inotify_add_watch(watch, QFile::encodeName(pty.path).constData(), IN_OPEN) >= 0);
    const auto opened = [watch] {
        char events[4096];
        return ::read(watch, events, sizeof events) > 0;
    };

    TtyModemPort port([&](qint16) { return pty.path; });
    port.setLockFolders({folder.path()});
    port.setCommPort(1);
    try {
        port.open();
        QFAIL("the port opened");
    } catch (const PortError& error) {
        QCOMPARE(error.code(), kPortInUse);
        QCOMPARE(error.detailLine(),
                 QStringLiteral("%1: in use by process %2 (sleep), locked in %3")
                     .arg(pty.path)
                     .arg(holder.processId())
                     .arg(lock));
    }
    QVERIFY(!opened());
    QCOMPARE(UucpLock::read(lock)->pid, holder.processId());

    // Once it has died, its lock is stale: removed, and ours written.
    holder.kill();
    QVERIFY(holder.waitForFinished());
    port.open();
    QVERIFY(opened());
    QCOMPARE(port.passedOverLocks().size(), 1);
    QVERIFY(port.passedOverLocks().first().removed);
    QCOMPARE(port.ownLockFile(), lock);
    const std::optional<UucpLockInfo> ours = UucpLock::read(lock);
    QCOMPARE(ours->pid, QCoreApplication::applicationPid());
    QCOMPARE(ours->program, ownProgram());
    port.close();
    QVERIFY(!QFile::exists(lock));
    ::close(watch);
}

void TestTtyModemPort::flockKeepsTwoPortsApart()
{
    // Lock files in two folders do not see each other: the flock on the
    // device keeps the second out, even for root, and names the holder.
    Pty pty;
    QTemporaryDir firstFolder;
    QTemporaryDir secondFolder;
    const auto device = [&](qint16) { return pty.path; };
    TtyModemPort first(device);
    first.setLockFolders({firstFolder.path()});
    first.setCommPort(1);
    first.open();

    TtyModemPort second(device);
    second.setLockFolders({secondFolder.path()});
    second.setCommPort(1);
    try {
        second.open();
        QFAIL("two ports share the device");
    } catch (const PortError& error) {
        QCOMPARE(error.code(), kPortInUse);
        QCOMPARE(error.reason(), QStringLiteral("in use by process %1 (%2)")
                                     .arg(QCoreApplication::applicationPid())
                                     .arg(ownProgram()));
    }
    QVERIFY(!second.isOpen());
    // The lock file it wrote before it tried went again.
    QVERIFY(QDir(secondFolder.path()).isEmpty());

    first.write(QStringLiteral("AT\r"));
    QCOMPARE(pty.readFromPort(3), QByteArray("AT\r"));
    first.close();
    second.open();
    QVERIFY(second.isOpen());
}

void TestTtyModemPort::staleLockOfAnotherUser_data()
{
    QTest::addColumn<uint>("opener");
    QTest::addColumn<bool>("removed");

    QTest::newRow("root, who may remove it") << 0u << true;
    QTest::newRow("another user, who may not") << kNobody << false;
}

void TestTtyModemPort::staleLockOfAnotherUser()
{
    // A program of another user died and left its lock file in the sticky
    // lock folder: nobody but that user (and root) may remove it. The
    // port opens all the same; the lock goes where it may and stays
    // where it may not, and then ours cannot be written.
    if (::geteuid() != 0)
        QSKIP("needs root to leave another user's lock file");
    QFETCH(uint, opener);
    QFETCH(bool, removed);
    Pty pty;
    QVERIFY(::fchmod(pty.slave, 0666) == 0);
    StickyLockFolder folder;
    const QString lock = folder.lockFor(pty.path);
    QVERIFY(leaveStaleLock(lock, kLockOwner));
    const std::optional<UucpLockInfo> stale = UucpLock::read(lock);
    QVERIFY(stale && stale->pid > 0 && !stale->alive);
    QCOMPARE(stale->owner, kLockOwner);

    Peer peer;
    QVERIFY(peer.start(opener, pty.path, folder.path));
    if (removed) {
        QCOMPARE(peer.said, QStringLiteral("opened own=%1 passed=%1:1").arg(lock));
        QCOMPARE(UucpLock::read(lock)->pid, peer.pid());
    } else {
        QCOMPARE(peer.said, QStringLiteral("opened own=- passed=%1:0").arg(lock));
        QCOMPARE(UucpLock::read(lock)->pid, stale->pid);
    }
    peer.stop();
    QCOMPARE(QFile::exists(lock), !removed);
}

void TestTtyModemPort::twoOpenersNeverShareThePort()
{
    // With a stale lock nobody can remove, no lock file tells senders
    // apart: the flock on the device still does, across processes and
    // users, and root removing the stale lock changes nothing.
    if (::geteuid() != 0)
        QSKIP("needs root to leave another user's lock file");
    Pty pty;
    QVERIFY(::fchmod(pty.slave, 0666) == 0);
    StickyLockFolder folder;
    const QString lock = folder.lockFor(pty.path);
    QVERIFY(leaveStaleLock(lock, kLockOwner));

    Peer first;
    QVERIFY(first.start(kNobody, pty.path, folder.path));
    QVERIFY2(first.said.startsWith(QStringLiteral("opened own=- ")), qPrintable(first.said));
    const QString busy =
        QStringLiteral("failed 8005 in use by process %1 (port_peer)").arg(first.pid());
    Peer second;
    QVERIFY(second.start(kNobody, pty.path, folder.path));
    QCOMPARE(second.said, busy);

    TtyModemPort root([&](qint16) { return pty.path; });
    root.setLockFolders({folder.path});
    root.setCommPort(1);
    QCOMPARE(codeOf([&] { root.open(); }), kPortInUse);
    QVERIFY(!root.isOpen());
    // It removed the stale lock, wrote its own and took it away again.
    QVERIFY(!QFile::exists(lock));

    first.stop();
    Peer third;
    QVERIFY(third.start(kNobody, pty.path, folder.path));
    QCOMPARE(third.said, QStringLiteral("opened own=%1").arg(lock));
}

void TestTtyModemPort::deniedDeviceSaysWhoMayOpenIt_data()
{
    QTest::addColumn<uint>("mode");
    QTest::addColumn<QString>("hint");

    // clang-format off
    QTest::newRow("the group may") << 0660u << "members of group dialout may open it: usermod -aG dialout nobody, then log in again";
    QTest::newRow("only the owner may") << 0600u << "only its owner root may open it (mode 0600)";
    // clang-format on
}

void TestTtyModemPort::deniedDeviceSaysWhoMayOpenIt()
{
    if (::geteuid() != 0)
        QSKIP("needs root to run the port as another user");
    QFETCH(uint, mode);
    QFETCH(QString, hint);
    const group* dialout = ::getgrnam("dialout");
    if (!dialout)
        QSKIP("no group dialout on this system");
    Pty pty;
    QVERIFY(::fchown(pty.slave, 0, dialout->gr_gid) == 0);
    QVERIFY(::fchmod(pty.slave, mode) == 0);
    StickyLockFolder folder;

    Peer peer;
    QVERIFY(peer.start(kNobody, pty.path, folder.path));
    QCOMPARE(peer.said, QStringLiteral("failed 8101 %1 | %2").arg(qt_error_string(EACCES), hint));
    // Its lock file went with the failure.
    QVERIFY(!QFile::exists(folder.lockFor(pty.path)));
}

QTEST_GUILESS_MAIN(TestTtyModemPort)
#include "tst_tty_modem_port.moc"
