// SPDX-License-Identifier: GPL-3.0-or-later
// The modem pool on scripted modems and virtual time: which device is
// opened, what each is sent, how the run ends and what it logs, whatever
// the first device does; and the resting state a later run honours.

#include "call/CallRecordSink.h"
#include "call/CallSettings.h"
#include "call/PortErrorCodes.h"
#include "call/SendCall.h"
#include "call/VirtualClock.h"
#include "callhost/DeviceHealth.h"
#include "callhost/ExitStatus.h"
#include "callhost/ModemPool.h"
#include "message/MessageEncoder.h"
#include "state/SharedState.h"
#include "support/RecordingBoxes.h"
#include "support/RecordingView.h"
#include "support/ScriptedModem.h"

#include <QTemporaryDir>
#include <QTest>
#include <map>
#include <memory>

using namespace kelvaro;
using namespace kelvaro::test;
using namespace std::chrono_literals;

namespace {

// Runs the modem pool over two scripted modems on a virtual clock and compares devices tried,
// lines received, exit status, logged messages and resting devices with a table. A PoolFixture
// owns the parts, behave sets up what a device will do, and run() then builds the port and the
// call and hands the call to the pool. The port asks the pool for its current device at every
// operation, so the same call object can go on with another modem. What a run learned about a
// device is kept in a state file, through which one fixture can influence the next.
const QString kA = QStringLiteral("/dev/ttyUSB0");
const QString kB = QStringLiteral("/dev/ttyUSB1");

// Every line of a whole call of アイ１ to 0312345678 on a tone line.
const QStringList kWholeCall{"AT",     "ATDT030-77-161;", "ATDT0312345678;", "ATDT#;",
                             "ATDT#;", "ATDT99#;",        "ATDT1;",          "ATDT1112#;",
                             "ATDT3;", "ATDT2;",          "ATDT1#;",         "ATDT1;"};

// The pool's port: whichever device the pool hands out, played by its
// own scripted modem.
class DeviceSwitch : public ModemPort
{
public:
    // Keeps a reference to the fixture's map, not a copy, and a callback that is asked again at
    // every operation. Storing the device name here instead would tie the call to the first modem
    // after the pool had moved on. The name must be a key of the map: at() throws for one that is
    // not.
    DeviceSwitch(std::map<QString, std::unique_ptr<ScriptedModem>>& modems,
                 std::function<QString()> current)
        : m_modems(modems), m_current(std::move(current))
    {
    }
    void setCommPort(qint16 number) override { modem().setCommPort(number); }
    void setSettings(const QString& settings) override { modem().setSettings(settings); }
    void open() override { modem().open(); }
    void close() override { modem().close(); }
    void discardInput() override { modem().discardInput(); }
    void write(const QString& text) override { modem().write(text); }
    QString readAll() override { return modem().readAll(); }
    void checkDevice() override { modem().checkDevice(); }
    // Looks the modem up itself because modem() is not const.
    bool isOpen() const override { return m_modems.at(m_current())->isOpen(); }

private:
    ScriptedModem& modem() { return *m_modems.at(m_current()); }
    std::map<QString, std::unique_ptr<ScriptedModem>>& m_modems;
    std::function<QString()> m_current;
};

// A record sink without files: it reports each write as kept and collects the logged messages, so
// a test can count them. The recent number is accepted and dropped.
class CountingRecords : public CallRecordSink
{
public:
    RecordWrite rememberNumber(SharedState&) override
    {
        return {RecordWrite::Result::Kept, {}, {}, {}};
    }
    RecordWrite logRecord(const QString&, const QString& message, const QDateTime&) override
    {
        logged << message;
        return {RecordWrite::Result::Kept, {}, {}, {}};
    }
    QStringList logged;
};

// Makes the pool's pauses pass in virtual time, so a row that waits for seconds costs no real
// ones.
class VirtualWait : public ModemPool::Wait
{
public:
    explicit VirtualWait(VirtualClock& clock) : m_clock(clock) {}
    void pause(std::chrono::milliseconds length) override
    {
        // The callback refers to this local, which is sound because the loop does not leave the
        // function before the callback has run. Each yieldOnce gives the clock a chance to reach
        // the due time.
        bool over = false;
        m_clock.after(length.count(), [&over] { over = true; });
        while (!over)
            m_clock.yieldOnce();
    }
    void stop() override {}

private:
    VirtualClock& m_clock;
};

// A run of the pool over kA and kB, as kelvaro-send makes it.
struct PoolFixture
{
    // Declared before health, whose default state file lies in this folder: members are
    // constructed in the order of their declaration, and clock must likewise come before wait.
    QTemporaryDir dir;
    VirtualClock clock;
    SharedState state;
    std::map<QString, std::unique_ptr<ScriptedModem>> modems;
    RecordingView view;
    RecordingBoxes boxes;
    CountingRecords records;
    VirtualWait wait{clock};
    DeviceHealth health;
    QStringList notices;
    // Declared last and so destroyed first, for it is given the address of health and a callback
    // that writes to notices.
    std::unique_ptr<ModemPool> pool;

    // The state file is the fixture's own unless one is given.
    explicit PoolFixture(std::chrono::milliseconds portWait = 0ms, QStringList devices = {kA, kB},
                         const QString& stateFile = QString())
        : health(stateFile.isEmpty() ? dir.filePath(QStringLiteral("state/ModemPool.json"))
                                     : stateFile)
    {
        for (const QString& device : devices)
            modems[device] = std::make_unique<ScriptedModem>(clock);
        // The message and the two numbers are the ones behind kWholeCall; a change to any of them
        // changes the lines that list has to hold.
        EncodeMessage(QStringLiteral("アイ１"), state);
        state.MessageText = QStringLiteral("アイ１");
        state.CenterDialNumber = QStringLiteral("030-77-161");
        state.DestinationNumber = QStringLiteral("0312345678");
        // The COM1 returned here is the port name that the busy notice begins with. The notices
        // are collected as text, whatever their kind.
        ModemPool::Parts parts{boxes,
                               clock,
                               wait,
                               &health,
                               [this](ModemPool::Notice, const QString& text) { notices << text; },
                               [] { return QStringLiteral("COM1"); },
                               {}};
        // The 10min is the rest that restingDeviceIsTriedLast measures against; its jump of eleven
        // minutes has to stay longer than this.
        pool = std::make_unique<ModemPool>(ModemPool::Options{devices, portWait, 10min}, parts);
    }
    ScriptedModem& modem(const QString& device) { return *modems.at(device); }

    ModemPool::Result run()
    {
        // The first four waits are 1 and the last is 5, which leaves room for a modem to vanish
        // one second into the wait before the hang-up.
        CallSettings settings;
        settings.portNumber = QStringLiteral("1");
        settings.lineKind = QStringLiteral("0");
        settings.waitTimes = {QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"),
                              QStringLiteral("1"), QStringLiteral("5")};
        // The port and the call are locals of one run. The lambda reads the pool's device when the
        // port is used, not when it is made.
        DeviceSwitch port(modems, [this] { return pool->currentDevice(); });
        SendCall call(
            state, [settings] { return settings; }, records, port, clock, clock, clock, view,
            pool->callBoxes());
        return pool->run(call);
    }
};

// What a device does, set up on its modem.
void behave(PoolFixture& f, const QString& device, const QString& how)
{
    ScriptedModem& modem = f.modem(device);
    if (how == u"missing")
        modem.failOpen(kPortInvalid, 1000, device, QStringLiteral("No such file or directory"));
    else if (how == u"denied")
        modem.failOpen(kPortNoAccess, 1000, device, QStringLiteral("Permission denied"),
                       QStringLiteral("members of group dialout may open it"));
    else if (how == u"busy")
        modem.failOpen(kPortInUse, 1000, device,
                       QStringLiteral("in use by process 4242 (minicom)"));
    else if (how == u"busy, then free")
        modem.failOpen(kPortInUse, 3, device, QStringLiteral("in use by process 4242 (minicom)"));
    else if (how == u"silent")
        modem.on(QStringLiteral("AT"), Reply::silence());
    else if (how == u"ERROR at the setup")
        modem.on(QStringLiteral("ATDT99#;"), Reply::text(QStringLiteral("\r\nERROR\r\n")));
    else if (how == u"NO CARRIER at the destination")
        modem.on(QStringLiteral("ATDT0312345678;"),
                 Reply::text(QStringLiteral("\r\nNO CARRIER\r\n")));
    else if (how == u"NO CARRIER at the end code") {
        // The end code is the second ATDT1;, after the setup's.
        modem.on(QStringLiteral("ATDT1;"), Reply::text(QStringLiteral("\r\nNO CARRIER\r\n")));
        // Added after the NO CARRIER rule for the same line and limited to one use: it answers the
        // setup's ATDT1; and is then spent, which leaves NO CARRIER for the end code.
        modem.on(QStringLiteral("ATDT1;"), Reply::ok(), 1);
    } else if (how == u"gone before the hang-up") {
        // kWholeCall has 12 lines, so this fires after the end code. The device vanishes 1000 ms
        // later, inside the last wait of 5 seconds. The device name is captured by value because
        // the lambda runs after behave has returned.
        VirtualClock& clock = f.clock;
        modem.afterLine(static_cast<int>(kWholeCall.size()), [&modem, &clock, device] {
            modem.vanishAt(clock.elapsed() + 1000, device, QStringLiteral("the line hung up"));
        });
    } else {
        // A misspelt behaviour fails here instead of passing for a modem that works.
        QCOMPARE(how, QStringLiteral("ok"));
    }
}

QStringList outcomes(const ModemPool::Result& result)
{
    QStringList list;
    for (const PoolDevice& device : result.devices)
        list << device.device + u' ' + device.outcome;
    return list;
}

} // namespace

class TestModemPool : public QObject
{
    Q_OBJECT

private slots:
    void firstDeviceFails_data();
    void firstDeviceFails();
    void restingDeviceIsTriedLast();
    void aDeviceThatWorksRestsNoLonger();
};

// Each row pairs a behaviour of the first device with one of the second. The status is 0 when the
// message counts as sent, 69 when every device was missing or denied, and 75 for the other
// failures.
void TestModemPool::firstDeviceFails_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<int>("portWaitMs");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("tried");     // "device outcome", in order
    QTest::addColumn<QStringList>("firstSent"); // the lines the first device got
    QTest::addColumn<bool>("secondCalled");     // the second got a whole call
    QTest::addColumn<QStringList>("resting");

    const QStringList none;
    // The first six lines end with ATDT99#;, the one answered with ERROR; the first three, used
    // further down, end with the destination's dial.
    const QStringList setupUpTo99 = kWholeCall.mid(0, 6);
    const QStringList fiveAts(5, QStringLiteral("AT"));
    const QStringList toDestination = kWholeCall.mid(0, 3);
    // clang-format off
    QTest::newRow("first missing")      << "missing" << "ok" << 0 << 0  << QStringList{kA + " missing", kB + " sent"} << none << true << none;
    QTest::newRow("first denied")       << "denied" << "ok" << 0 << 0   << QStringList{kA + " denied", kB + " sent"} << none << true << none;
    QTest::newRow("first silent")       << "silent" << "ok" << 0 << 0   << QStringList{kA + " no-answer", kB + " sent"} << fiveAts << true << QStringList{kA};
    QTest::newRow("first busy")         << "busy" << "ok" << 0 << 0     << QStringList{kA + " busy", kB + " sent"} << none << true << none;
    // The ERROR comes before any code of the message was keyed, so the pool may start again on the
    // second device. The first one rests.
    QTest::newRow("first fails before the end code") << "ERROR at the setup" << "ok" << 0 << 0 << QStringList{kA + " error", kB + " sent"} << setupUpTo99 << true << QStringList{kA};
    // Nothing was keyed here either, so the second device gets a whole call, but a lost carrier
    // does not make the first one rest.
    QTest::newRow("first: NO CARRIER, nothing keyed") << "NO CARRIER at the destination" << "ok" << 0 << 0 << QStringList{kA + " no-carrier", kB + " sent"} << toDestination << true << none;
    // The whole message was keyed before the carrier went, and a second call could deliver it
    // twice. The run therefore stops with 75 and leaves the working second modem alone.
    QTest::newRow("first fails after the message was keyed") << "NO CARRIER at the end code" << "ok" << 0 << 75 << QStringList{kA + " no-carrier"} << kWholeCall << false << none;
    // The end code was answered, so the message counts as sent although the device went away. It
    // rests all the same.
    QTest::newRow("first gone before the hang-up") << "gone before the hang-up" << "ok" << 0 << 0 << QStringList{kA + " sent"} << kWholeCall << false << QStringList{kA};
    QTest::newRow("all busy")           << "busy" << "busy" << 0 << 75  << QStringList{kA + " busy", kB + " busy"} << none << false << none;
    // The second port's failures are set to 3 instead of 1000, so it comes free within the 5000 ms
    // allowed.
    QTest::newRow("all busy, waited for the second") << "busy" << "busy, then free" << 5000 << 0 << QStringList{kA + " busy", kB + " sent"} << none << true << none;
    QTest::newRow("all busy, waited in vain") << "busy" << "busy" << 2000 << 75 << QStringList{kA + " busy", kB + " busy"} << none << false << none;
    QTest::newRow("all missing")        << "missing" << "missing" << 0 << 69 << QStringList{kA + " missing", kB + " missing"} << none << false << none;
    QTest::newRow("missing and denied") << "missing" << "denied" << 0 << 69 << QStringList{kA + " missing", kB + " denied"} << none << false << none;
    QTest::newRow("missing and busy")   << "missing" << "busy" << 0 << 75 << QStringList{kA + " missing", kB + " busy"} << none << false << none;
    // One device that opened but gave no answer is enough for 75, where two that could not be
    // opened give 69.
    QTest::newRow("silent and missing") << "silent" << "missing" << 0 << 75 << QStringList{kA + " no-answer", kB + " missing"} << fiveAts << false << QStringList{kA};
    // clang-format on
}

void TestModemPool::firstDeviceFails()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(int, portWaitMs);
    QFETCH(int, status);
    QFETCH(QStringList, tried);
    QFETCH(QStringList, firstSent);
    QFETCH(bool, secondCalled);
    QFETCH(QStringList, resting);

    // The behaviours must be set before run(), which plays the call to its end.
    PoolFixture f{std::chrono::milliseconds(portWaitMs)};
    behave(f, kA, first);
    behave(f, kB, second);
    const ModemPool::Result result = f.run();

    QCOMPARE(exitstatus::ofCall(result.call), status);
    QCOMPARE(outcomes(result), tried);
    QCOMPARE(f.modem(kA).lines(), firstSent);
    QCOMPARE(f.modem(kB).lines(), secondCalled ? kWholeCall : QStringList());
    // A device that could not be opened got nothing; one opened was closed.
    for (const QString& device : {kA, kB}) {
        // This also fixes what openCount means for the table: it must stay 0 for a port that
        // refused, however often the pool tried it.
        QCOMPARE(f.modem(device).openCount() > 0, !f.modem(device).lines().isEmpty());
        QVERIFY(!f.modem(device).isOpen());
    }
    // At most one message logged, and only for a sent one.
    QCOMPARE(f.records.logged.size(), status == 0 ? 1 : 0);
    // Asked at the virtual time the run ended, since a rest is measured on that clock and not on
    // the real one.
    QCOMPARE(f.health.resting(f.clock.now().toUTC()).keys(), resting);
    // The busy port's question is never asked: the pool says who holds it.
    if (first.startsWith(QStringLiteral("busy"))) {
        QVERIFY(!f.boxes.titles().contains(QStringLiteral("通信ポートエラー")));
        QVERIFY2(f.notices.contains(QStringLiteral(
                     "COM1 is busy: /dev/ttyUSB0: in use by process 4242 (minicom)")),
                 qPrintable(f.notices.join(u'\n')));
    }
    if (portWaitMs > 0 && status != 0) {
        // Waited the time given, in half seconds, and no longer.
        QVERIFY(f.clock.elapsed() >= portWaitMs);
        // With 2000 ms to wait, the accepted span is 2000 to 2599 ms: one more step of half a
        // second fits, two do not.
        QVERIFY(f.clock.elapsed() < portWaitMs + 600);
    }
}

void TestModemPool::restingDeviceIsTriedLast()
{
    // A silent modem rests: the next run goes to the other first, and
    // comes back to it only once the rest is over.
    QTemporaryDir state;
    // Both fixtures get this path. The first one is gone before the second is made, so the file is
    // all that links them.
    const QString file = state.filePath(QStringLiteral("ModemPool.json"));
    {
        PoolFixture f(0ms, {kA, kB}, file);
        behave(f, kA, QStringLiteral("silent"));
        QCOMPARE(exitstatus::ofCall(f.run().call), 0);
        // The order changes for the same pool as soon as its run is over, not just for one that
        // reads the file afresh.
        QCOMPARE(f.pool->order(), (QStringList{kB, kA}));
    }
    PoolFixture next(0ms, {kA, kB}, file);
    QCOMPARE(next.pool->order(), (QStringList{kB, kA}));
    const ModemPool::Result result = next.run();
    QCOMPARE(outcomes(result), QStringList{kB + " sent"});
    QCOMPARE(next.modem(kA).openCount(), 0);
    const auto rests = next.health.resting(next.clock.now().toUTC());
    QCOMPARE(rests.value(kA).reason, QStringLiteral("no answer to AT"));
    // The division drops the remainder, so 9 stands for 540 to 599 seconds left of the ten
    // minutes. The successful run on the other device has not ended or renewed this rest.
    QCOMPARE(next.clock.now().toUTC().secsTo(rests.value(kA).until) / 60, 9);

    // Eleven minutes on, the order is the given one again.
    next.clock.after(11 * 60 * 1000, [] {});
    // The empty callback is there for its due time alone: yielding takes the clock to it, past the
    // end of the rest.
    next.clock.yieldOnce();
    QCOMPARE(next.pool->order(), (QStringList{kA, kB}));
}

// The rest written by hand lasts 600 seconds, much longer than a call with these short waits. An
// empty list afterwards therefore means that the success ended the rest, not that its time ran
// out.
void TestModemPool::aDeviceThatWorksRestsNoLonger()
{
    PoolFixture f(0ms, {kA});
    const QDateTime now = f.clock.now().toUTC();
    QVERIFY(f.health.update(kA, DeviceHealth::Rest{now.addSecs(600), QStringLiteral("x")}, now));
    // Resting devices are tried last, not left out: alone, it is tried.
    QCOMPARE(exitstatus::ofCall(f.run().call), 0);
    QVERIFY(f.health.resting(f.clock.now().toUTC()).isEmpty());
}

// A core application is enough, so the test needs no display. The moc file is included because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestModemPool)
#include "tst_modem_pool.moc"
