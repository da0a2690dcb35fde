// SPDX-License-Identifier: GPL-3.0-or-later
#include "call/CallView.h"
#include "call/PortErrorCodes.h"
#include "call/QtCallTimers.h"
#include "call/QtEventPump.h"
#include "call/QtModemPort.h"
#include "call/SendCall.h"
#include "call/SystemClock.h"
#include "message/MessageEncoder.h"
#include "settings/CodedError.h"
#include "settings/PortDevice.h"
#include "settings/SettingsStore.h"
#include "state/SharedState.h"
#include "support/RecordingBoxes.h"

#include <QElapsedTimer>
#include <QSet>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

using namespace kelvaro;
using namespace std::chrono_literals;

namespace {

// A pseudo-terminal whose slave stands in for the modem's device.
struct Pty
{
    // A value of -1 means no descriptor is held. It stays that way when openpty fails, so
    // closeAll() then has nothing to close and the path is left empty.
    int master = -1;
    // Held open beside the port's own handle, so that a test can read through it the line settings
    // the port applied to the same terminal.
    int slave = -1;
    QString path;

    Pty()
    {
        char name[256] = {};
        if (::openpty(&master, &slave, name, nullptr, nullptr) == 0)
            path = QString::fromLocal8Bit(name);
        // Raw, so what the port writes arrives unchanged.
        termios t{};
        ::tcgetattr(slave, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(slave, TCSANOW, &t);
    }
    ~Pty() { closeAll(); }
    void closeAll()
    {
        // Each descriptor is closed only if it is held, and both go back to -1 afterwards, so
        // calling this before the destructor does not close a number twice.
        if (master >= 0)
            ::close(master);
        if (slave >= 0)
            ::close(slave);
        master = slave = -1;
    }
    // What the port wrote, waiting up to a second for it.
    QByteArray readFromPort(int wanted)
    {
        QByteArray got;
        QElapsedTimer timer;
        timer.start();
        // Events are processed on each turn so that a port which writes from the event loop gets
        // to do so. The loop ends early once the wanted bytes are there. After a second it returns
        // what it has, and the caller's comparison fails instead of hanging.
        while (got.size() < wanted && timer.elapsed() < 1000) {
            QCoreApplication::processEvents();
            pollfd p{master, POLLIN, 0};
            // The 10 ms limit keeps the loop from spinning while still giving the event loop a
            // turn between looks at the master.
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
        // Bytes written to the master become input on the slave, as if the modem had sent them. A
        // short write counts as a failure.
        QVERIFY(::write(master, bytes.constData(), bytes.size()) == bytes.size());
    }
};

// Turns a CodedError into its number so that tests can compare it; 0 stands for an operation that
// threw nothing. An exception of another type passes through to the caller.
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
QString readUntil(QtModemPort& port, const QString& text)
{
    // Everything read is kept, including what came before the wanted text. Callers compare the
    // whole string, so stray input in front shows up as a difference.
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

class TestQtModemPort : public QObject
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
    void deviceGoneMidCall();
    void timersTickIntoTheirHandler();
    void wholeCallOnPty();

private:
    // Declared before the store because members are destroyed in reverse order: the store goes
    // first, while its directory still exists.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<SettingsStore> m_store;
};

void TestQtModemPort::init()
{
    // init() runs before each test function and each data row, so a PortDevice mapping written by
    // one row is not seen by another.
    m_dir = std::make_unique<QTemporaryDir>();
    m_store = std::make_unique<SettingsStore>(m_dir->filePath(QStringLiteral("Pirouna.conf")));
}

void TestQtModemPort::devicePaths_data()
{
    QTest::addColumn<int>("com");
    QTest::addColumn<QString>("stored"); // null: no key
    QTest::addColumn<QString>("device");

    // Without a mapping the device number is one less than the COM number: COM1 gives ttyS0 and
    // COM8 gives ttyS7. An empty mapping counts as none, so COM3 falls back to ttyS2.
    QTest::newRow("COM1 without a key") << 1 << QString() << "/dev/ttyS0";
    QTest::newRow("COM8 without a key") << 8 << QString() << "/dev/ttyS7";
    QTest::newRow("COM2 mapped") << 2 << "/dev/ttyUSB0"
                                 << "/dev/ttyUSB0";
    QTest::newRow("COM3 mapped to empty") << 3 << ""
                                          << "/dev/ttyS2";
}

void TestQtModemPort::devicePaths()
{
    QFETCH(int, com);
    QFETCH(QString, stored);
    QFETCH(QString, device);
    // A null string leaves the key out, while an empty but non-null one is written. That keeps the
    // "without a key" and "mapped to empty" rows apart.
    if (!stored.isNull())
        m_store->WriteSetting(QStringLiteral("PortDevice"), QStringLiteral("COM%1").arg(com),
                              stored);
    QCOMPARE(portDevicePath(*m_store, com), device);
}

void TestQtModemPort::talksOnTheLine()
{
    Pty pty;
    QVERIFY(!pty.path.isEmpty());
    m_store->WriteSetting(QStringLiteral("PortDevice"), QStringLiteral("COM1"), pty.path);
    QtModemPort port(*m_store);
    port.setCommPort(1);
    port.setSettings(QStringLiteral("2400,N,8,1"));
    port.open();
    QVERIFY(port.isOpen());
    QCOMPARE(port.devicePath(), pty.path);

    // Both handles refer to one terminal, so the slave shows what "2400,N,8,1" became: 2400 baud,
    // eight data bits, no parity, one stop bit, and no flow control in hardware or by XON/XOFF.
    termios t{};
    QCOMPARE(::tcgetattr(pty.slave, &t), 0);
    QCOMPARE(::cfgetospeed(&t), speed_t(B2400));
    QCOMPARE(t.c_cflag & CSIZE, tcflag_t(CS8));
    QCOMPARE(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), tcflag_t(0));
    QCOMPARE(t.c_iflag & (IXON | IXOFF), tcflag_t(0));

    // Reading with nothing waiting gives an empty string at once; it is not an error.
    QCOMPARE(port.readAll(), QString());
    port.write(QStringLiteral("ATDT#;\r"));
    QCOMPARE(pty.readFromPort(7), QByteArray("ATDT#;\r"));
    pty.send("\r\nOK\r\n");
    QCOMPARE(readUntil(port, QStringLiteral("OK\r\n")), QStringLiteral("\r\nOK\r\n"));

    port.close();
    QVERIFY(!port.isOpen());
    port.close(); // closing again does nothing
}

void TestQtModemPort::discardsWaitingInput()
{
    Pty pty;
    m_store->WriteSetting(QStringLiteral("PortDevice"), QStringLiteral("COM1"), pty.path);
    QtModemPort port(*m_store);
    port.setCommPort(1);
    port.setSettings(QStringLiteral("2400,N,8,1"));
    port.open();

    // Some read by Qt already, some still in the device's queue.
    pty.send("late OK\r\n");
    // Running the event loop for 50 ms lets Qt take in the first batch. No events run after the
    // second send, so discardInput() has to clear both Qt's buffer and the device's queue.
    // Anything left over would stand before "fresh" in the comparison below.
    QTest::qWait(50);
    pty.send("later\r\n");
    port.discardInput();
    pty.send("fresh\r");
    QCOMPARE(readUntil(port, QStringLiteral("fresh\r")), QStringLiteral("fresh\r"));
}

void TestQtModemPort::noSuchDevice_data()
{
    QTest::addColumn<int>("com");
    QTest::addColumn<QString>("device");

    QTest::newRow("mapped to nothing") << 2 << "/dev/kelvaro-no-such-tty";
    // An empty device means that no mapping is written, so these rows test the number itself.
    QTest::newRow("COM0") << 0 << "";
    QTest::newRow("negative") << -3 << "";
}

void TestQtModemPort::noSuchDevice()
{
    QFETCH(int, com);
    QFETCH(QString, device);
    if (!device.isEmpty())
        m_store->WriteSetting(QStringLiteral("PortDevice"), QStringLiteral("COM%1").arg(com),
                              device);
    QtModemPort port(*m_store);
    // All three calls sit inside the check because the test does not fix which of them refuses the
    // port, only the code that results.
    QCOMPARE(codeOf([&] {
                 port.setCommPort(static_cast<qint16>(com));
                 port.setSettings(QStringLiteral("2400,N,8,1"));
                 port.open();
             }),
             kPortInvalid);
    QVERIFY(!port.isOpen());
}

void TestQtModemPort::deviceInUse()
{
    Pty pty;
    m_store->WriteSetting(QStringLiteral("PortDevice"), QStringLiteral("COM1"), pty.path);
    QtModemPort first(*m_store);
    first.setCommPort(1);
    first.open();
    // A port that is already open refuses a second open() with the same code as a device held by
    // someone else, and it stays open.
    QCOMPARE(codeOf([&] { first.open(); }), kPortInUse);

    // Another holder of the device: its lock file or its exclusive use.
    QtModemPort second(*m_store);
    second.setCommPort(1);
    QCOMPARE(codeOf([&] { second.open(); }), kPortInUse);
    QVERIFY(!second.isOpen());
    QVERIFY(first.isOpen());

    first.close();
    // The same object that was refused can open the device once the holder has closed it; a failed
    // open() leaves it usable.
    second.open();
    QVERIFY(second.isOpen());
}

void TestQtModemPort::operationsOnClosedPort()
{
    QtModemPort port(*m_store);
    QCOMPARE(codeOf([&] { port.write(QStringLiteral("AT\r")); }), kPortNotOpen);
    QCOMPARE(codeOf([&] { port.readAll(); }), kPortNotOpen);
    QCOMPARE(codeOf([&] { port.discardInput(); }), kPortNotOpen);
    QCOMPARE(codeOf([&] { port.open(); }), kPortInvalid); // no port chosen
}

void TestQtModemPort::badLineSettings_data()
{
    QTest::addColumn<QString>("settings");
    // Each row breaks one thing in "speed,parity,data bits,stop bits". No port is chosen or
    // opened, so setSettings() itself must refuse the text.
    QTest::newRow("three parts") << "2400,N,8";
    QTest::newRow("parity") << "2400,X,8,1";
    QTest::newRow("data bits") << "2400,N,9,1";
    QTest::newRow("stop bits") << "2400,N,8,3";
    QTest::newRow("speed") << "fast,N,8,1";
}

void TestQtModemPort::badLineSettings()
{
    QFETCH(QString, settings);
    QtModemPort port(*m_store);
    QCOMPARE(codeOf([&] { port.setSettings(settings); }), kPortBadSettings);
}

void TestQtModemPort::deviceGoneMidCall()
{
    // Held by pointer so that the terminal can be destroyed in the middle of the test while the
    // port still has it open.
    auto pty = std::make_unique<Pty>();
    m_store->WriteSetting(QStringLiteral("PortDevice"), QStringLiteral("COM1"), pty->path);
    QtModemPort port(*m_store);
    port.setCommPort(1);
    port.open();
    port.write(QStringLiteral("AT\r"));
    pty.reset(); // the device goes away

    // The next operations report it; none of them waits.
    int code = 0;
    QElapsedTimer timer;
    timer.start();
    // The loss may show only after some events have run, and either the read or the write may be
    // the one to report it, so both are tried until a code comes or two seconds pass.
    while (code == 0 && timer.elapsed() < 2000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        code = codeOf([&] {
            port.readAll();
            port.write(QStringLiteral("AT\r"));
        });
    }
    QCOMPARE(code, kPortDeviceLost);
    // Closing must still work after the device is lost, without throwing, and must leave the port
    // marked closed.
    port.close();
    QVERIFY(!port.isOpen());
}

void TestQtModemPort::timersTickIntoTheirHandler()
{
    QtCallTimers timers;
    QtEventPump pump;
    QList<CallTimer> ticks;
    // The last argument names the handler's owner. clearTickHandler() called with another owner
    // further down must leave the handler in place.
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
    // Settle has ticked by now and is still active, so the timers repeat until they are stopped.
    QVERIFY(timers.isActive(CallTimer::Settle));
    timers.clearTickHandler(&timers); // not the owner: stays
    timers.stopAll();
    QVERIFY(!timers.isActive(CallTimer::Settle));
}

namespace {

// Ignores the texts and counts only the closing of the window and the return to the main window,
// each of which a call must do once.
class NullView : public CallView
{
public:
    void setStatusText(const QString&) override {}
    void setPanelText(int, const QString&) override {}
    void setPanelEnabled(int, bool) override {}
    void repaint() override {}
    void closeWindow() override { ++closed; }
    void showMainWindow() override { ++mainShown; }
    int closed = 0;
    int mainShown = 0;
};

} // namespace

void TestQtModemPort::wholeCallOnPty()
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
    // Watches the master from the same thread as the call, so the modem can answer only while the
    // call yields to the event loop.
    QSocketNotifier modem(pty.master, QSocketNotifier::Read);
    QObject::connect(&modem, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t n = ::read(pty.master, buffer, sizeof buffer);
        if (n <= 0)
            return;
        received.append(buffer, n);
        // One read may hold several command lines, so one "OK" is sent for each CR rather than one
        // for each read.
        for (qsizetype i = 0; i < QByteArray(buffer, n).count('\r'); ++i)
            (void)!::write(pty.master, "\r\nOK\r\n", 6);
    });

    SharedState state;
    // Encoding fills the state with the message codes the call will key; the text and both numbers
    // are set beside them because the call takes them from the state too.
    EncodeMessage(QStringLiteral("アイ１"), state);
    state.MessageText = QStringLiteral("アイ１");
    state.CenterDialNumber = QStringLiteral("030-77-161");
    state.DestinationNumber = QStringLiteral("0312345678");
    QtModemPort port(*m_store);
    QtCallTimers timers;
    QtEventPump pump;
    SystemClock clock;
    NullView view;
    test::RecordingBoxes boxes;
    SendCall call(state, *m_store, port, timers, pump, clock, view, boxes);
    call.setSendLogPath(m_dir->filePath(QStringLiteral("DialData.log")));
    // Returns only when the call has ended, which is why the checks can follow directly. The modem
    // is served from the yields inside it.
    call.RunSendCall();

    QCOMPARE(boxes.titles(), QStringList{QStringLiteral("送信完了")});
    // The bytes of the whole call in order: modem test, centre, destination, four setup commands,
    // four elements for the message and the closing code, each ended by a single CR.
    QCOMPARE(received, QByteArray("AT\rATDT030-77-161;\rATDT0312345678;\rATDT#;\rATDT#;\r"
                                  "ATDT99#;\rATDT1;\rATDT1112#;\rATDT3;\rATDT2;\rATDT1#;\r"
                                  "ATDT1;\r"));
    QVERIFY(!port.isOpen());
    QVERIFY(!timers.isActive(CallTimer::Settle));
    QCOMPARE(view.closed, 1);
    QCOMPARE(view.mainShown, 1);
    QVERIFY(QFile::exists(call.sendLogPath()));
}

QTEST_GUILESS_MAIN(TestQtModemPort)
#include "tst_qt_modem_port.moc"
