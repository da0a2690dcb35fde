// SPDX-License-Identifier: GPL-3.0-or-later
// The connection window with the real serial port, timers and event loop,
// opened from the main window, on a modemsim pseudo-terminal.

#include "ConnectionFixture.h"
#include "support/ModemSimProcess.h"
#include "ui/Beep.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QPointer>
#include <QThread>
#include <QTimer>

using namespace kelvaro;
using namespace kelvaro::test;

// Runs one complete and one aborted kind of call through a separate simulator process and compares
// what the program reports with what the simulator recorded at the other end of the line. Each
// test starts the simulator first, since the fixture needs its device name for COM1, and shortens
// the waits before it clicks Start. The call processes real events while it waits, so timers set
// up beforehand can act in the middle of it. Records come from another process and may lag behind,
// so they are waited for.
class TestForm2OnModemSim : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void messageReachesTheCentre_data();
    void messageReachesTheCentre();
    void abortHangsUpAtOnce();
};

void TestForm2OnModemSim::initTestCase()
{
    setBeepHandler([] {});
    // A failure in initTestCase skips the remaining tests, so a missing simulator is reported
    // once, with its path.
    QVERIFY2(QFile::exists(ModemSimProcess::program()), qPrintable(ModemSimProcess::program()));
}

void TestForm2OnModemSim::messageReachesTheCentre_data()
{
    // The centre's index goes into the request; the simulator must then report the number that
    // belongs to it, such as 030-79-161 for 7.
    QTest::addColumn<int>("centre");
    QTest::addColumn<QString>("centreNumber");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("message");
    // clang-format off
    QTest::newRow("katakana and a digit") << 0 << QStringLiteral("030-77-161") << QStringLiteral("09012345678") << QStringLiteral("アイ１");
    QTest::newRow("twenty characters")    << 7 << QStringLiteral("030-79-161") << QStringLiteral("0312345678")  << QStringLiteral("アイウエオカキクケコ１２３４５ＡＢＣＤＥ");
    // clang-format on
}

void TestForm2OnModemSim::messageReachesTheCentre()
{
    QFETCH(int, centre);
    QFETCH(QString, centreNumber);
    QFETCH(QString, number);
    QFETCH(QString, message);

    ModemSimProcess sim;
    QVERIFY(sim.start({QStringLiteral("--dial-ms-per-digit"), QStringLiteral("0")}));
    // False selects the real port and timers. The fixture is declared after the simulator and so
    // is destroyed before it, while the device still exists.
    ConnectionFixture f(false);
    f.set("PortDevice", "COM1", sim.device());
    // With all five waits at zero, only the modem exchange itself takes time.
    f.setWaitTimes({"0", "0", "0", "0", "0"});
    bool windowVisibleAtBox = true;
    f.boxes.onShow = [&](const QString&) {
        windowVisibleAtBox = f.window() && f.window()->isVisible();
    };
    QVERIFY(f.showMain());
    QVERIFY(f.request(number, message, centre));
    QPointer<Form2> window = f.window();

    QTest::mouseClick(f.start(), Qt::LeftButton);

    QCOMPARE(f.boxes.titles(), QStringList{QStringLiteral("送信完了")});
    QVERIFY(!windowVisibleAtBox);
    QVERIFY(f.main().isVisible());
    // The event loop carries out the posted deletion here, so the test waits for it instead of
    // forcing it.
    QTRY_VERIFY_WITH_TIMEOUT(!window, 5000);

    // The simulator writes its record after the hang-up, which can be later than the return of the
    // click.
    QVERIFY(sim.waitForRecords(1));
    const QList<QJsonObject> records = sim.records();
    QCOMPARE(records.size(), 1);
    const QJsonObject record = records.first();
    QCOMPARE(record.value(QStringLiteral("result")).toString(), QStringLiteral("complete"));
    QCOMPARE(record.value(QStringLiteral("ended")).toString(), QStringLiteral("hang-up"));
    QCOMPARE(record.value(QStringLiteral("centre")).toString(), centreNumber);
    QCOMPARE(record.value(QStringLiteral("destination")).toString(), number);
    // The message is compared as the simulator decoded it from the dialled digits, so a coding
    // error in the sender would show here.
    QCOMPARE(record.value(QStringLiteral("message")).toString(), message);

    QCOMPARE(f.recent(0), number);
    QCOMPARE(f.logBytes().count("\r\n"), 3);
    QVERIFY(f.logBytes().contains(number.toLatin1()));
}

void TestForm2OnModemSim::abortHangsUpAtOnce()
{
    ModemSimProcess sim;
    QVERIFY(sim.start({QStringLiteral("--dial-ms-per-digit"), QStringLiteral("0")}));
    ConnectionFixture f(false);
    f.set("PortDevice", "COM1", sim.device());
    // Wait 2, after the destination number has been answered, is the
    // moment to abort.
    f.setWaitTimes({"0", "1", "0", "0", "0"});
    // With the box still up the modem has seen the hang-up.
    int recordsAtBox = -1;
    f.boxes.onShow = [&](const QString&) {
        // A loop of its own, as a modal box has.
        QEventLoop box;
        // Looks for the record every 5 ms. The 5-second limit below ends the loop if no hang-up
        // arrives, and the count is then 0 instead of 1.
        QTimer check;
        QObject::connect(&check, &QTimer::timeout, &box, [&] {
            if (!sim.records().isEmpty())
                box.quit();
        });
        check.start(5);
        QTimer::singleShot(5000, &box, &QEventLoop::quit);
        box.exec();
        recordsAtBox = int(sim.records().size());
    };
    QVERIFY(f.showMain());
    QVERIFY(f.request());
    QPointer<Form2> window = f.window();
    // Abort in wait 2.
    QTimer poll;
    poll.setInterval(5);
    // The window is the context object, so the connection ends with it and the callback cannot
    // touch a deleted window.
    QObject::connect(&poll, &QTimer::timeout, window, [&] {
        if (window->statusText() == QStringLiteral("次の処理を待っています（待ち時間２）．．．")) {
            // Stopped before the click, because the box runs an event loop of its own in which the
            // timer would fire again and click a second time.
            poll.stop();
            QTest::mouseClick(f.abort(), Qt::LeftButton);
        }
    });
    // Has to run before Start is clicked, as the click returns only after the call.
    poll.start();

    QTest::mouseClick(f.start(), Qt::LeftButton);

    QCOMPARE(f.boxes.titles(), QStringList{QStringLiteral("中断")});
    QCOMPARE(f.boxes.texts(), QStringList{QStringLiteral("接続先から切断しました．")});
    // 1 proves that the hang-up came before the box was answered; -1 would mean that no box was
    // shown.
    QCOMPARE(recordsAtBox, 1);
    const QJsonObject record = sim.records().first();
    QCOMPARE(record.value(QStringLiteral("ended")).toString(), QStringLiteral("hang-up"));
    // The simulator knows the destination but got no whole message, which places the abort after
    // the number and before the end of the text.
    QCOMPARE(record.value(QStringLiteral("result")).toString(), QStringLiteral("incomplete"));
    QCOMPARE(record.value(QStringLiteral("destination")).toString(), QStringLiteral("0312345678"));
    QVERIFY(f.main().isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!window, 5000);
    QVERIFY(!QFile::exists(f.logPath()));
    QCOMPARE(f.recent(0), QStringLiteral("Nothing"));
}

QTEST_MAIN(TestForm2OnModemSim)
#include "tst_form2_on_modemsim.moc"
