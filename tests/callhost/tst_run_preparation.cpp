// SPDX-License-Identifier: GPL-3.0-or-later
// What a headless run does with the store before its call: the options of
// this run reach the snapshot and never the store (its bytes and time of
// change stay), a dry run writes nothing, a store that cannot be used and a
// saved device without a port are refused.

#include "callhost/ExitStatus.h"
#include "callhost/RunOptions.h"
#include "callhost/RunPreparation.h"
#include "callhost/SendOutcome.h"
#include "settings/FirstRunSettings.h"
#include "settings/PortDevice.h"
#include "settings/SettingsLayout.h"
#include "settings/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

using namespace kelvaro;

namespace {

// The store file as the disk has it: bytes, inode and time of change.
struct FileState
{
    bool exists = false;
    QByteArray bytes;
    quint64 inode = 0;
    qint64 modifiedNs = 0;
    bool operator==(const FileState&) const = default;
};

FileState fileState(const QString& path)
{
    FileState state;
    struct stat st = {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return state;
    state.exists = true;
    state.inode = st.st_ino;
    state.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        state.bytes = file.readAll();
    return state;
}

std::array<QString, 5> waitsOf(const QString& text)
{
    const QStringList parts = text.split(u',');
    std::array<QString, 5> waits;
    std::copy(parts.begin(), parts.end(), waits.begin());
    return waits;
}

} // namespace

class TestRunPreparation : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void optionsStayOutOfTheStore_data();
    void optionsStayOutOfTheStore();
    void dryRunOfAFreshStore();
    void unusableStore_data();
    void unusableStore();
    void savedDeviceNeedsAPort();
    void storedModemPool();

private:
    QString storePath() const { return m_dir->filePath(QStringLiteral("Pirouna.conf")); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestRunPreparation::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestRunPreparation::optionsStayOutOfTheStore_data()
{
    QTest::addColumn<bool>("dryRun");
    QTest::addColumn<QString>("storedPort");
    QTest::addColumn<int>("port");       // 0: not given
    QTest::addColumn<QString>("device"); // "": not given
    QTest::addColumn<int>("lineKind");   // -1: not given
    QTest::addColumn<QString>("waits");  // "": not given
    QTest::addColumn<int>("centre");     // -1: not given
    QTest::addColumn<QString>("snapPort");
    QTest::addColumn<int>("deviceOf"); // the COM number the device is looked up for
    QTest::addColumn<QString>("snapDevice");
    QTest::addColumn<QString>("snapLineKind");
    QTest::addColumn<QString>("snapWait2");
    QTest::addColumn<QString>("snapCentre");

    const QString none;
    const QString usb = QStringLiteral("/dev/ttyUSB3");
    // clang-format off
    QTest::newRow("nothing given")            << false << "2"  << 0 << none << -1 << none             << -1 << "2"  << 2  << defaultPortDevicePath(2) << "1" << "5"  << "4";
    QTest::newRow("port and device")          << false << "2"  << 3 << usb  << -1 << none             << -1 << "3"  << 3  << usb                      << "1" << "5"  << "4";
    QTest::newRow("device to the stored port") << false << "2" << 0 << usb  << -1 << none             << -1 << "2"  << 2  << usb                      << "1" << "5"  << "4";
    QTest::newRow("device to a port past COM8") << false << "10" << 0 << usb << -1 << none            << -1 << "10" << 10 << usb                      << "1" << "5"  << "4";
    QTest::newRow("line kind, waits, centre") << false << "2"  << 0 << none << 2  << "20,10,06,5,5"   << 7  << "2"  << 2  << defaultPortDevicePath(2) << "2" << "10" << "7";
    QTest::newRow("dry run, all of them")     << true  << "2"  << 3 << usb  << 5  << "1,2,3,4,5"      << 0  << "3"  << 3  << usb                      << "5" << "2"  << "0";
    QTest::newRow("dry run, nothing given")   << true  << "2"  << 0 << none << -1 << none             << -1 << "2"  << 2  << defaultPortDevicePath(2) << "1" << "5"  << "4";
    // clang-format on
}

void TestRunPreparation::optionsStayOutOfTheStore()
{
    QFETCH(bool, dryRun);
    QFETCH(QString, storedPort);
    QFETCH(int, port);
    QFETCH(QString, device);
    QFETCH(int, lineKind);
    QFETCH(QString, waits);
    QFETCH(int, centre);

    // A whole store, as a first start and the settings dialog leave it.
    SettingsStore store(storePath());
    prepareFirstRunSettings(store);
    store.WriteSetting(settingKeys::portNumber, storedPort);
    store.WriteSetting(settingKeys::lineKind, QStringLiteral("1"));
    store.WriteSetting(settingKeys::centrePosition, QStringLiteral("4"));
    const FileState before = fileState(storePath());
    QVERIFY(before.exists);

    RunOptions options;
    options.dryRun = dryRun;
    if (port > 0)
        options.port = port;
    if (!device.isEmpty())
        options.devices = QStringList{device};
    if (lineKind >= 0)
        options.lineKind = lineKind;
    if (!waits.isEmpty())
        options.waits = waitsOf(waits);
    if (centre >= 0)
        options.centre = centre;

    RunPreparation preparation(store, options);
    SendOutcome outcome;
    QVERIFY(preparation.prepareStore(outcome));
    const CallSettings snapshot = preparation.snapshot();

    QTEST(snapshot.portNumber.value_or(QStringLiteral("-")), "snapPort");
    QFETCH(int, deviceOf);
    QTEST(snapshot.portDevice(deviceOf), "snapDevice");
    QTEST(snapshot.lineKind.value_or(QStringLiteral("-")), "snapLineKind");
    QTEST(snapshot.waitTimes[1].value_or(QStringLiteral("-")), "snapWait2");
    QTEST(snapshot.centrePosition.value_or(QStringLiteral("-")), "snapCentre");
    // What the store holds and the snapshot did not replace comes through.
    QCOMPARE(snapshot.sharpPlus.value_or(QStringLiteral("-")), QStringLiteral("False"));
    QCOMPARE(fileState(storePath()), before);
    QVERIFY(outcome.notes.isEmpty());
}

void TestRunPreparation::dryRunOfAFreshStore()
{
    // No store yet: the dry run reads the first-run values and leaves no
    // file; a real run writes them.
    SettingsStore store(storePath());
    RunOptions options;
    options.dryRun = true;
    RunPreparation dry(store, options);
    SendOutcome outcome;
    QVERIFY(dry.prepareStore(outcome));
    const CallSettings snapshot = dry.snapshot();
    QVERIFY(!QFile::exists(storePath()));
    QCOMPARE(snapshot.portNumber, std::optional<QString>(QStringLiteral("1")));
    QCOMPARE(snapshot.lineKind, std::optional<QString>(QStringLiteral("0")));
    QCOMPARE(snapshot.sharpPlus, std::optional<QString>(QStringLiteral("False")));
    QCOMPARE(snapshot.outsideNumber, std::optional<QString>(QString()));
    QStringList waits;
    for (const std::optional<QString>& wait : snapshot.waitTimes)
        waits << wait.value_or(QStringLiteral("-"));
    QCOMPARE(waits, (QStringList{"15", "5", "4", "3", "3"}));

    options.dryRun = false;
    RunPreparation real(store, options);
    QVERIFY(real.prepareStore(outcome));
    QCOMPARE(store.ReadSetting(settingKeys::waitTime(1), QStringLiteral("-")),
             QStringLiteral("15"));
}

void TestRunPreparation::unusableStore_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("said");
    QTest::newRow("a folder") << "folder"
                              << "the settings store is not a regular file: ";
    QTest::newRow("a FIFO") << "fifo"
                            << "the settings store is not a regular file: ";
    QTest::newRow("unreadable") << "mode 000"
                                << "the settings store cannot be read: ";
}

void TestRunPreparation::unusableStore()
{
    QFETCH(QString, kind);
    QFETCH(QString, said);
    const QByteArray path = QFile::encodeName(storePath());
    if (kind == u"folder") {
        QVERIFY(QDir().mkdir(storePath()));
    } else if (kind == u"fifo") {
        QVERIFY(::mkfifo(path.constData(), 0600) == 0);
    } else {
        if (::getuid() == 0)
            QSKIP("root reads any file");
        QFile file(storePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QVERIFY(::chmod(path.constData(), 0) == 0);
    }
    SettingsStore store(storePath());
    RunOptions options;
    SendOutcome outcome;
    QVERIFY(!RunPreparation(store, options).prepareStore(outcome));
    QCOMPARE(outcome.exitStatus, exitstatus::kConfig);
    QCOMPARE(outcome.record.outcome, QStringLiteral("store-unusable"));
    QCOMPARE(outcome.notes, QStringList{said + storePath()});
}

void TestRunPreparation::savedDeviceNeedsAPort()
{
    // For one run any port the store names will do; a saved device must
    // belong to one of COM1 to COM8.
    SettingsStore store(storePath());
    store.WriteSetting(settingKeys::portNumber, QStringLiteral("0"));
    RunOptions options;
    options.save = true;
    options.devices = QStringList{QStringLiteral("/dev/ttyUSB0")};
    SendOutcome outcome;
    QVERIFY(!RunPreparation(store, options).prepareStore(outcome));
    QCOMPARE(outcome.exitStatus, exitstatus::kConfig);
    QCOMPARE(outcome.record.refusal, QStringLiteral("port"));
    QCOMPARE(store.ReadSetting(settingKeys::portDevice(0), QStringLiteral("-")),
             QStringLiteral("-"));

    options.port = 2;
    SendOutcome saved;
    QVERIFY(RunPreparation(store, options).prepareStore(saved));
    QCOMPARE(store.ReadSetting(settingKeys::portDevice(2), QStringLiteral("-")),
             QStringLiteral("/dev/ttyUSB0"));
    QCOMPARE(store.ReadSetting(settingKeys::portNumber, QStringLiteral("-")), QStringLiteral("2"));
}

void TestRunPreparation::storedModemPool()
{
    // --save puts the first device behind the port, where tonsend reads
    // it, and the whole list under a key of its own.
    SettingsStore store(storePath());
    RunOptions options;
    options.save = true;
    options.port = 2;
    options.devices = QStringList{"/dev/kelvaro-modem1", "/dev/kelvaro-modem2"};
    SendOutcome saved;
    QVERIFY(RunPreparation(store, options).prepareStore(saved));
    QCOMPARE(store.ReadSetting(settingKeys::portDevice(2), QStringLiteral("-")),
             QStringLiteral("/dev/kelvaro-modem1"));
    QCOMPARE(store.ReadSetting(settingKeys::modemPool, QStringLiteral("-")),
             QStringLiteral("/dev/kelvaro-modem1,/dev/kelvaro-modem2"));

    // A run without --device takes the stored pool.
    const RunOptions plain;
    QCOMPARE(RunPreparation(store, plain).devices(), options.devices);
    // The settings dialog chose another device for the port since: it
    // comes first, in the place of the one it replaced.
    writePortDevicePath(store, 2, QStringLiteral("/dev/ttyUSB5"));
    QCOMPARE(RunPreparation(store, plain).devices(),
             (QStringList{"/dev/ttyUSB5", "/dev/kelvaro-modem2"}));
    // ... or the second one of the list: no device twice.
    writePortDevicePath(store, 2, QStringLiteral("/dev/kelvaro-modem2"));
    QCOMPARE(RunPreparation(store, plain).devices(), QStringList{"/dev/kelvaro-modem2"});
    // Devices given for one run are the run's, in their order.
    RunOptions given;
    given.devices = QStringList{"/dev/b", "/dev/a"};
    QCOMPARE(RunPreparation(store, given).devices(), given.devices);
    // A port of its own without a stored list: its device alone.
    RunOptions otherPort;
    otherPort.port = 3;
    store.WriteSetting(settingKeys::modemPool, QString());
    QCOMPARE(RunPreparation(store, otherPort).devices(), QStringList{defaultPortDevicePath(3)});
}

QTEST_GUILESS_MAIN(TestRunPreparation)
#include "tst_run_preparation.moc"
