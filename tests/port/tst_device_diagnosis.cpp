// SPDX-License-Identifier: GPL-3.0-or-later
#include "port/DeviceDiagnosis.h"
#include "port/ModemManagerPresence.h"
#include "port/TtyModemPort.h"
#include "port/UdevRule.h"
#include "support/Pty.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <grp.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace kelvaro;

namespace {

using Properties = QMap<QString, QString>;

// Compares the text of a device diagnosis, and the udev rule it can suggest, with the exact lines
// expected. Most tests create a pseudo-terminal, shape its mode, locks or holder, run
// DeviceDiagnosis::of() on it with a temporary lock folder and look at text(). The USB test
// instead fills a DeviceDiagnosis by hand, and the rule table calls UdevRule::linesFor() directly.
// The test class has no fields, so each test builds its own state. Tests that need root, the group
// dialout or a bus daemon skip where these are lacking.
struct Pty : test::Pty
{
    QString deviceLine() const
    {
        // Asks the open descriptor, and uses st_rdev, the number of the device itself; st_dev
        // would be the file system its node lies on. A path /dev/pts/5 with the number 136,5 gives
        // "device: /dev/pts/5 (character device 136,5)".
        struct stat st = {};
        ::fstat(slave, &st);
        return QStringLiteral("device: %1 (character device %2,%3)")
            .arg(path)
            .arg(::major(st.st_rdev))
            .arg(::minor(st.st_rdev));
    }
};

// A bus daemon of the test's own, standing in for the system bus.
struct PrivateBus
{
    // Declared before the daemon and so destroyed after it: the folder with the socket and the
    // configuration outlives the process that uses them.
    QTemporaryDir dir;
    QProcess daemon;
    QString address;

    // Starts the daemon and waits for its address. False when the program is not found, the
    // configuration cannot be opened for writing or no address comes; the caller then skips its
    // test.
    bool start()
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (program.isEmpty())
            return false;
        const QString config = dir.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        // The socket gets a name of the daemon's choosing inside the temporary folder. The policy
        // must allow owning names, or the test could not register ModemManager's name on this bus.
        file.write(
            "<busconfig><type>session</type><listen>unix:dir=" + QFile::encodeName(dir.path()) +
            "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
            "<allow send_destination=\"*\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/>"
            "</policy></busconfig>\n");
        // Closing flushes the configuration to disk before the daemon reads it.
        file.close();
        // Without forking, the daemon stays the child that the destructor can terminate. Printing
        // the address is the only way start() learns the chosen socket name.
        daemon.start(program, {QStringLiteral("--config-file=") + config,
                               QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        // Waits for a whole line, as the address may come in pieces. The wait also ends when five
        // seconds bring nothing or the daemon exits; then the address read below is empty and
        // start() fails.
        while (!daemon.canReadLine() && daemon.waitForReadyRead(5000)) {
        }
        address = QString::fromUtf8(daemon.readLine()).trimmed();
        return !address.isEmpty();
    }
    ~PrivateBus()
    {
        daemon.terminate();
        daemon.waitForFinished(3000);
    }
};

// Keeps the machine's own state out of the result: only the test's folder is searched for locks,
// and ModemManager is not asked. Tests that compare the whole text rely on this, since they expect
// no ModemManager line.
DeviceDiagnosis::Options quietOptions(const QString& lockFolder)
{
    DeviceDiagnosis::Options options;
    options.lockFolders = {lockFolder};
    options.askModemManager = false;
    return options;
}

} // namespace

class TestDeviceDiagnosis : public QObject
{
    Q_OBJECT

private slots:
    void udevRule_data();
    void udevRule();
    void aFreePseudoTerminal();
    void aLinkToIt();
    void aMissingDevice();
    void aBusyDevice();
    void aStaleLockOfAnotherUser();
    void aDeniedDevice();
    void modemManager_data();
    void modemManager();
    void aUsbModemAsUdevKnowsIt();
};

// Each row gives udev properties, a modem number and the complete lines expected. An empty list
// means that no rule can be offered.
void TestDeviceDiagnosis::udevRule_data()
{
    QTest::addColumn<Properties>("properties");
    QTest::addColumn<int>("modem");
    QTest::addColumn<QStringList>("lines");

    const Properties ftdi{{"ID_BUS", "usb"},
                          {"ID_VENDOR_ID", "0403"},
                          {"ID_MODEL_ID", "6001"},
                          {"ID_SERIAL_SHORT", "A600XYZ"},
                          {"ID_USB_INTERFACE_NUM", "00"},
                          {"ID_PATH", "pci-0000:00:14.0-usb-0:2:1.0"}};
    // Has no interface number, so the rules expected for it have no match on ID_USB_INTERFACE_NUM.
    Properties acm{{"ID_BUS", "usb"},
                   {"ID_VENDOR_ID", "0572"},
                   {"ID_MODEL_ID", "1329"},
                   {"ID_SERIAL_SHORT", "24680246"}};
    // The two copies take away one identifier after the other: without a serial number the rule
    // falls back to ID_PATH, and without that too there is no rule.
    Properties noSerial = ftdi;
    noSerial.remove("ID_SERIAL_SHORT");
    Properties nothingStable = noSerial;
    nothingStable.remove("ID_PATH");
    Properties oddSerial = acm;
    oddSerial["ID_SERIAL_SHORT"] = "AB*1 2\"[x]|y";
    // This port has an ID_PATH and the PCI card below has vendor and model numbers, yet neither
    // gets a rule: ID_BUS has to be "usb".
    const Properties onboard{{"ID_PATH", "platform-serial8250"}, {"DEVNAME", "/dev/ttyS0"}};
    const Properties pci{{"ID_BUS", "pci"}, {"ID_VENDOR_ID", "1415"}, {"ID_MODEL_ID", "c158"}};

    // In a udev rule "==" matches, "=" assigns and "+=" adds. The assignments in the tail take
    // effect only for a device that meets all the matches before them.
    const QString head = "SUBSYSTEM==\"tty\", ENV{ID_BUS}==\"usb\", ";
    const QString tail1 = ", ENV{ID_MM_DEVICE_IGNORE}=\"1\", SYMLINK+=\"kelvaro-modem1\"";
    // clang-format off
    QTest::newRow("USB serial adapter") << ftdi << 1 << QStringList{
        "# /etc/udev/rules.d/70-kelvaro-modem1.rules",
        head + "ENV{ID_VENDOR_ID}==\"0403\", ENV{ID_MODEL_ID}==\"6001\", ENV{ID_SERIAL_SHORT}==\"A600XYZ\", ENV{ID_USB_INTERFACE_NUM}==\"00\"" + tail1};
    QTest::newRow("the second modem") << acm << 2 << QStringList{
        "# /etc/udev/rules.d/70-kelvaro-modem2.rules",
        head + "ENV{ID_VENDOR_ID}==\"0572\", ENV{ID_MODEL_ID}==\"1329\", ENV{ID_SERIAL_SHORT}==\"24680246\", ENV{ID_MM_DEVICE_IGNORE}=\"1\", SYMLINK+=\"kelvaro-modem2\""};
    QTest::newRow("no serial number: its USB port") << noSerial << 1 << QStringList{
        "# /etc/udev/rules.d/70-kelvaro-modem1.rules",
        "# no serial number: matched on the USB port it is plugged into",
        head + "ENV{ID_VENDOR_ID}==\"0403\", ENV{ID_MODEL_ID}==\"6001\", ENV{ID_PATH}==\"pci-0000:00:14.0-usb-0:2:1.0\", ENV{ID_USB_INTERFACE_NUM}==\"00\"" + tail1};
    QTest::newRow("patterns in the serial match one character") << oddSerial << 1 << QStringList{
        "# /etc/udev/rules.d/70-kelvaro-modem1.rules",
        head + "ENV{ID_VENDOR_ID}==\"0572\", ENV{ID_MODEL_ID}==\"1329\", ENV{ID_SERIAL_SHORT}==\"AB?1?2??x??y\"" + tail1};
    // Vendor and model alone would fit every adapter of the same kind, so the link could land on
    // the wrong one.
    QTest::newRow("nothing stable to match on") << nothingStable << 1 << QStringList();
    QTest::newRow("the board's own port")       << onboard       << 1 << QStringList();
    QTest::newRow("a PCI card")                 << pci           << 1 << QStringList();
    QTest::newRow("no properties")              << Properties()  << 1 << QStringList();
    // clang-format on
}

void TestDeviceDiagnosis::udevRule()
{
    // The alias is needed here: the comma in QMap<QString, QString> would split the macro's
    // arguments.
    QFETCH(Properties, properties);
    QFETCH(int, modem);
    QFETCH(QStringList, lines);
    QCOMPARE(UdevRule::linesFor(properties, modem), lines);
}

void TestDeviceDiagnosis::aFreePseudoTerminal()
{
    Pty pty;
    // Fixes the mode so that the permissions line is known: 0600 on a character device reads
    // crw-------.
    QVERIFY(::fchmod(pty.slave, 0600) == 0);
    QTemporaryDir locks;
    const DeviceDiagnosis d = DeviceDiagnosis::of(pty.path, quietOptions(locks.path()));
    const DeviceAccess& a = d.access;
    // The whole list is compared, so an extra, missing or moved line fails too. Owner and group
    // come from the diagnosis itself because they differ between systems; this test does not check
    // them.
    QCOMPARE(
        d.text(),
        QStringList(
            {pty.deviceLine(),
             QStringLiteral("permissions: crw------- ") + a.owner + u' ' + a.group,
             QStringLiteral("access: %1 may open it").arg(DeviceAccess::userName(::geteuid())),
             QStringLiteral("lock: none (%1)").arg(locks.filePath(UucpLock::fileNameFor(pty.path))),
             QStringLiteral("udev: not a udev device")}));
}

void TestDeviceDiagnosis::aLinkToIt()
{
    // The stable name an administrator uses, and the lock of each name.
    Pty pty;
    // Holds the link and also serves as the lock folder.
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("kelvaro-modem1"));
    QVERIFY(QFile::link(pty.path, link));
    const DeviceDiagnosis d = DeviceDiagnosis::of(link, quietOptions(dir.path()));
    QCOMPARE(d.target, pty.path);
    const QStringList text = d.text();
    // Only the name part differs from the plain device line: "/dev/pts/5" becomes "<link> ->
    // /dev/pts/5", while the device number stays that of the target.
    QCOMPARE(text.value(0), QString(pty.deviceLine()).replace(pty.path, link + " -> " + pty.path));
    QVERIFY(text.contains(QStringLiteral("lock: none (%1, %2)")
                              .arg(dir.filePath(UucpLock::fileNameFor(pty.path)),
                                   dir.filePath(UucpLock::fileNameFor(link)))));
}

void TestDeviceDiagnosis::aMissingDevice()
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("ttyUSB9"));
    const DeviceDiagnosis d = DeviceDiagnosis::of(missing, quietOptions(dir.path()));
    // A device that does not exist has no permissions or access line. The reason is built with
    // qt_error_string() because its wording depends on the system's language.
    QCOMPARE(
        d.text(),
        QStringList(
            {QStringLiteral("device: %1: ").arg(missing) + qt_error_string(ENOENT),
             QStringLiteral("lock: none (%1)").arg(dir.filePath(UucpLock::fileNameFor(missing))),
             QStringLiteral("udev: not a udev device")}));
}

void TestDeviceDiagnosis::aBusyDevice()
{
    // Our own port holds it: its lock file and its flock both say so.
    Pty pty;
    QTemporaryDir locks;
    // Whatever COM number is asked for, the port gets the pseudo-terminal. A number still has to
    // be set before open().
    TtyModemPort port([&](qint16) { return pty.path; });
    port.setLockFolders({locks.path()});
    port.setCommPort(1);
    port.open();
    const DeviceDiagnosis d = DeviceDiagnosis::of(pty.path, quietOptions(locks.path()));
    // The name has 20 characters, more than the 15 the kernel keeps as a process's short name, so
    // a cut-off name would fail here.
    const QString me =
        QStringLiteral("process %1 (tst_device_diagnosis)").arg(QCoreApplication::applicationPid());
    const QStringList text = d.text();
    QVERIFY(text.contains(QStringLiteral("lock: %1: %2, alive").arg(port.ownLockFile(), me)));
    QVERIFY(text.contains(QStringLiteral("holder: %1 has it open").arg(me)));
}

void TestDeviceDiagnosis::aStaleLockOfAnotherUser()
{
    if (::geteuid() != 0)
        QSKIP("needs root to give a lock file to another user");
    Pty pty;
    QTemporaryDir locks;
    QProcess gone;
    gone.start(QStringLiteral("true"), QStringList());
    QVERIFY(gone.waitForStarted());
    // Read while QProcess still knows the process, since it gives 0 after the end. Waiting for the
    // end then reaps the child, so that the number no longer belongs to a process.
    const qint64 dead = gone.processId();
    QVERIFY(gone.waitForFinished());
    const QString lock = locks.filePath(UucpLock::fileNameFor(pty.path));
    QFile file(lock);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The classic UUCP form: the number right-aligned in ten characters, then a newline. 4242 is
    // written as six blanks and 4242.
    file.write(QByteArray::number(dead).rightJustified(10) + '\n');
    file.close();
    // The expected line names the owner by number, so this relies on 4321 having no account.
    QVERIFY(::chown(QFile::encodeName(lock).constData(), 4321, 4321) == 0);

    const QStringList text = DeviceDiagnosis::of(pty.path, quietOptions(locks.path())).text();
    QVERIFY2(text.contains(QStringLiteral("lock: %1: process %2, stale (it is gone), left by 4321")
                               .arg(lock)
                               .arg(dead)),
             qPrintable(text.join(u'\n')));
}

void TestDeviceDiagnosis::aDeniedDevice()
{
    // As nobody, who is not in the device's group.
    if (::geteuid() != 0)
        QSKIP("needs root to look as another user");
    const group* dialout = ::getgrnam("dialout");
    if (!dialout)
        QSKIP("no group dialout on this system");
    Pty pty;
    // Owner root, group dialout and mode 0660 leave nobody with no rights, while membership of the
    // group would be enough. That is the case the hint with usermod is for.
    QVERIFY(::fchown(pty.slave, 0, dialout->gr_gid) == 0);
    QVERIFY(::fchmod(pty.slave, 0660) == 0);
    QTemporaryDir locks;
    // QTemporaryDir creates its folder for the owner alone; nobody must be able to look for locks
    // in it.
    QVERIFY(::chmod(QFile::encodeName(locks.path()).constData(), 0755) == 0);
    QProcess peer;
    // A child process changes user, so the test itself stays root. Clearing the groups matters, as
    // root's own might include dialout. The "--" ends setpriv's options, which leaves --diagnose
    // to port_peer.
    peer.start(QStringLiteral("setpriv"),
               {"--reuid=65534", "--regid=65534", "--clear-groups", "--",
                QCoreApplication::applicationDirPath() + QStringLiteral("/port_peer"), "--diagnose",
                pty.path, locks.path()});
    QVERIFY(peer.waitForFinished(10000));
    QCOMPARE(peer.exitCode(), 0);
    const QStringList text =
        QString::fromUtf8(peer.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(text.value(1), QStringLiteral("permissions: crw-rw---- root dialout"));
    QCOMPARE(text.value(2),
             QStringLiteral("access: nobody may not open it; members of group dialout "
                            "may open it: usermod -aG dialout nobody, then log in again"));
}

void TestDeviceDiagnosis::modemManager_data()
{
    QTest::addColumn<QString>("bus"); // "none", "without", "with" the name
    QTest::addColumn<QString>("line");

    // clang-format off
    QTest::newRow("no system bus")        << "none"    << "ModemManager: no system bus";
    QTest::newRow("not on the bus")       << "without" << "ModemManager: not running";
    QTest::newRow("its name on the bus")  << "with"    << "ModemManager: running; it does not see this device";
    // clang-format on
}

void TestDeviceDiagnosis::modemManager()
{
    QFETCH(QString, bus);
    QFETCH(QString, line);
    // A process number found without any bus means that a real ModemManager runs here, which would
    // spoil the rows expecting none.
    if (ModemManagerPresence::look(QStringLiteral("unix:path=/nonexistent")).pid > 0)
        QSKIP("ModemManager runs on this machine");
    PrivateBus privateBus;
    QString address = QStringLiteral("unix:path=/nonexistent/kelvaro-no-bus");
    if (bus != u"none") {
        if (!privateBus.start())
            QSKIP("no dbus-daemon to stand in for the system bus");
        address = privateBus.address;
    }
    const QString owner = QStringLiteral("modem-manager-stand-in");
    if (bus == u"with") {
        // Qt keeps the connection under its name after this block ends, so the service name stays
        // on the bus until disconnectFromBus() below, after the text is taken.
        QDBusConnection connection = QDBusConnection::connectToBus(address, owner);
        QVERIFY(connection.registerService(QStringLiteral("org.freedesktop.ModemManager1")));
    }
    Pty pty;
    QTemporaryDir locks;
    DeviceDiagnosis::Options options;
    options.lockFolders = {locks.path()};
    options.systemBusAddress = address;
    const QStringList text = DeviceDiagnosis::of(pty.path, options).text();
    QDBusConnection::disconnectFromBus(owner);
    QVERIFY2(text.contains(line), qPrintable(text.join(u'\n')));
}

void TestDeviceDiagnosis::aUsbModemAsUdevKnowsIt()
{
    // No USB modem here: what a user outside the group dialout sees on a
    // machine with one, from the values the lookups give there.
    DeviceDiagnosis d;
    d.path = QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A600XYZ-if00-port0");
    d.target = QStringLiteral("/dev/ttyUSB0");
    d.access.characterDevice = true;
    d.access.major = 188;
    d.access.minor = 0;
    // The file type bits give the leading "c" of the permissions line, 0660 the rest.
    d.access.mode = S_IFCHR | 0660;
    d.access.owner = QStringLiteral("root");
    d.access.group = QStringLiteral("dialout");
    d.access.user = QStringLiteral("kai");
    d.lockFilesLookedAt = {QStringLiteral("/run/lock/LCK..ttyUSB0")};
    d.modemManager = ModemManagerPresence{ModemManagerPresence::Bus::Registered, 812};
    UdevDevice udev;
    // The expected text takes the model from ID_MODEL_FROM_DATABASE, not ID_MODEL; the vendor has
    // no database entry here and shows ID_VENDOR.
    udev.properties = {{"ID_BUS", "usb"},
                       {"ID_VENDOR", "FTDI"},
                       {"ID_VENDOR_ID", "0403"},
                       {"ID_MODEL", "FT232R_USB_UART"},
                       {"ID_MODEL_FROM_DATABASE", "FT232 Serial (UART) IC"},
                       {"ID_MODEL_ID", "6001"},
                       {"ID_SERIAL_SHORT", "A600XYZ"},
                       {"ID_USB_INTERFACE_NUM", "00"}};
    // Of these two links only the by-id one is expected in the text, although by-path comes first.
    udev.links = {QStringLiteral("/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0"),
                  QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A600XYZ-if00-port0")};
    d.udev = udev;
    d.udevRule = UdevRule::linesFor(udev.properties, 1);
    // clang-format off
    const QStringList expected{
        "device: /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A600XYZ-if00-port0 -> /dev/ttyUSB0 (character device 188,0)",
        "permissions: crw-rw---- root dialout",
        "access: kai may not open it; members of group dialout may open it: usermod -aG dialout kai, then log in again",
        "lock: none (/run/lock/LCK..ttyUSB0)",
        "ModemManager: running (process 812); it may probe this device",
        "udev: vendor FTDI (0403), model FT232 Serial (UART) IC (6001), serial A600XYZ",
        "udev: by-id /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A600XYZ-if00-port0",
        "udev rule: # /etc/udev/rules.d/70-kelvaro-modem1.rules",
        "udev rule: SUBSYSTEM==\"tty\", ENV{ID_BUS}==\"usb\", ENV{ID_VENDOR_ID}==\"0403\", ENV{ID_MODEL_ID}==\"6001\", ENV{ID_SERIAL_SHORT}==\"A600XYZ\", ENV{ID_USB_INTERFACE_NUM}==\"00\", ENV{ID_MM_DEVICE_IGNORE}=\"1\", SYMLINK+=\"kelvaro-modem1\"",
    };
    // clang-format on
    QCOMPARE(d.text(), expected);

    // Once the rule is in, ModemManager leaves it alone.
    d.udev->ignoredByModemManager = true;
    // Index 4 is the ModemManager line, after device, permissions, access and lock.
    QCOMPARE(d.text().value(4),
             QStringLiteral("ModemManager: running (process 812); it ignores this device "
                            "(ID_MM_DEVICE_IGNORE)"));
}

QTEST_GUILESS_MAIN(TestDeviceDiagnosis)
#include "tst_device_diagnosis.moc"
