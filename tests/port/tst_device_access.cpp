// SPDX-License-Identifier: GPL-3.0-or-later
#include "port/DeviceAccess.h"

#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <pty.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace kelvaro;

// Tests the advice given when a device cannot be opened, first from made-up modes and memberships,
// then from real paths. The hint cases need no device, user or group on the machine. The other two
// call DeviceAccess::of on a pseudo-terminal opened for the test and on a path that does not
// exist.
class TestDeviceAccess : public QObject
{
    Q_OBJECT

private slots:
    void hint_data();
    void hint();
    void ofADevice();
    void ofNothing();
};

void TestDeviceAccess::hint_data()
{
    QTest::addColumn<uint>("mode");
    QTest::addColumn<bool>("inGroup");
    QTest::addColumn<bool>("inSession");
    QTest::addColumn<QString>("hint");

    // clang-format off
    QTest::newRow("the group may, not a member")    << 0660u << false << false << "members of group dialout may open it: usermod -aG dialout kai, then log in again";
    QTest::newRow("a member since this login")      << 0660u << true  << false << "kai is in group dialout, but this login is not yet: log in again";
    QTest::newRow("a member: the mode is not why")  << 0660u << true  << true  << "";
    // The group lacks write permission, so joining it would not help and usermod is not suggested.
    QTest::newRow("the group may only read")        << 0640u << false << false << "only its owner root may open it (mode 0640)";
    QTest::newRow("only the owner")                 << 0600u << true  << true  << "only its owner root may open it (mode 0600)";
    // clang-format on
}

void TestDeviceAccess::hint()
{
    QFETCH(uint, mode);
    QFETCH(bool, inGroup);
    QFETCH(bool, inSession);
    QFETCH(QString, hint);
    // S_IFCHR is added because the mode is passed as stat reports it, file type included; the hint
    // prints only the permission bits.
    QCOMPARE(DeviceAccess::hint(S_IFCHR | mode, QStringLiteral("root"), QStringLiteral("dialout"),
                                QStringLiteral("kai"), inGroup, inSession),
             hint);
}

void TestDeviceAccess::ofADevice()
{
    int master = -1;
    int slave = -1;
    char name[256] = {};
    QVERIFY(::openpty(&master, &slave, name, nullptr, nullptr) == 0);
    // A fixed mode makes the expected crw--w---- independent of the system's default for
    // terminals.
    QVERIFY(::fchmod(slave, 0620) == 0);
    const DeviceAccess access = DeviceAccess::of(QString::fromLocal8Bit(name));
    struct stat st = {};
    // Both ends stay open until here, since the device's name may vanish once they are closed.
    QVERIFY(::fstat(slave, &st) == 0);
    ::close(master);
    ::close(slave);
    QCOMPARE(access.error, 0);
    QVERIFY(access.characterDevice);
    QCOMPARE(access.major, uint(::major(st.st_rdev)));
    QCOMPARE(access.minor, uint(::minor(st.st_rdev)));
    QCOMPARE(access.uid, uint(st.st_uid));
    QVERIFY(access.permissionsText().startsWith(QStringLiteral("crw--w---- ")));
    // Ours: this user may open it, and there is nothing to say.
    QVERIFY(access.mayOpen);
    QCOMPARE(access.hint(), QString());
}

void TestDeviceAccess::ofNothing()
{
    QTemporaryDir dir;
    const DeviceAccess access = DeviceAccess::of(dir.filePath(QStringLiteral("ttyUSB9")));
    QCOMPARE(access.error, ENOENT);
    QVERIFY(!access.mayOpen);
    // No permission explains a missing device, so no advice is given.
    QCOMPARE(access.hint(), QString());
}

QTEST_APPLESS_MAIN(TestDeviceAccess)
#include "tst_device_access.moc"
