// The connection window with the real serial port, timers and event loop,
// opened from the main window, on a modemsim pseudo-terminal.

#include "Beep.h"
#include "ConnectionFixture.h"
#include "ModemSimProcess.h"

#include <QJsonObject>
#include <QPointer>

using namespace kelvaro;
using namespace kelvaro::test;

// Drives a send from the user's side: the main window opens the connection window, a click on its
// start button runs the call, and the simulated modem's record shows what reached the line. Each
// row gives a centre index and the number expected to be dialled for it, so the lookup between
// them is tested too. The simulator has to run before the fixture is configured, because its
// device name becomes the COM1 setting.
class TestForm2OnModemSim : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void messageReachesTheCentre_data();
    void messageReachesTheCentre();
};

void TestForm2OnModemSim::initTestCase()
{
    setBeepHandler([] {});
    QVERIFY2(QFile::exists(ModemSimProcess::program()), qPrintable(ModemSimProcess::program()));
}

void TestForm2OnModemSim::messageReachesTheCentre_data()
{
    QTest::addColumn<int>("centre");
    QTest::addColumn<QString>("centreNumber");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("message");
    QTest::newRow("katakana and a digit")
        << 0 << QStringLiteral("030-77-161") << QStringLiteral("09012345678")
        << QStringLiteral("アイ１");
    QTest::newRow("twenty characters")
        << 7 << QStringLiteral("030-79-161") << QStringLiteral("0312345678")
        << QStringLiteral("アイウエオカキクケコ１２３４５ＡＢＣＤＥ");
}

void TestForm2OnModemSim::messageReachesTheCentre()
{
    QFETCH(int, centre);
    QFETCH(QString, centreNumber);
    QFETCH(QString, number);
    QFETCH(QString, message);

    ModemSimProcess sim;
    QVERIFY(sim.start({QStringLiteral("--dial-ms-per-digit"), QStringLiteral("0")}));
    ConnectionFixture f(false);
    f.set("PortDevice", "COM1", sim.device());
    f.setWaitTimes({"0", "0", "0", "0", "0"});
    // Starts true, so only a box shown while the window is hidden or gone can turn it false.
    bool windowVisibleAtBox = true;
    f.boxes.onShow = [&](const QString&) {
        windowVisibleAtBox = f.window() && f.window()->isVisible();
    };
    QVERIFY(f.showMain());
    QVERIFY(f.request(number, message, centre));
    // The window is deleted during the test; QPointer then reads as null where a plain pointer
    // would dangle.
    QPointer<Form2> window = f.window();

    QTest::mouseClick(f.start(), Qt::LeftButton);

    // Checked without waiting: the click returns only after the whole call has run and its box was
    // shown.
    QCOMPARE(f.boxes.titles(), QStringList{QStringLiteral("送信完了")});
    QVERIFY(!windowVisibleAtBox);
    QVERIFY(f.main().isVisible());
    // Deletion may need further turns of the event loop, hence the wait.
    QTRY_VERIFY_WITH_TIMEOUT(!window, 5000);

    QVERIFY(sim.waitForRecords(1));
    const QList<QJsonObject> records = sim.records();
    QCOMPARE(records.size(), 1);
    const QJsonObject record = records.first();
    QCOMPARE(record.value(QStringLiteral("result")).toString(), QStringLiteral("complete"));
    QCOMPARE(record.value(QStringLiteral("ended")).toString(), QStringLiteral("hang-up"));
    QCOMPARE(record.value(QStringLiteral("centre")).toString(), centreNumber);
    QCOMPARE(record.value(QStringLiteral("destination")).toString(), number);
    QCOMPARE(record.value(QStringLiteral("message")).toString(), message);

    QCOMPARE(f.recent(0), number);
    QCOMPARE(f.logBytes().count("\r\n"), 3);
    QVERIFY(f.logBytes().contains(number.toLatin1()));
}

QTEST_MAIN(TestForm2OnModemSim)
#include "tst_Form2OnModemSim.moc"
