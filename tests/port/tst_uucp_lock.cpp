// SPDX-License-Identifier: GPL-3.0-or-later
#include "port/UucpLock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <ctime>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

using namespace kelvaro;

namespace {

// The PID of a process that ran and is gone.
qint64 deadPid()
{
    // An empty result would make dead-PID rows meaningless, so the PID comes from a real child. It
    // stays dead unless the system hands the number out again.
    QProcess gone;
    gone.start(QStringLiteral("true"), QStringList());
    if (!gone.waitForStarted())
        return 0;
    // Read before waitForFinished(): QProcess reports 0 once the process has ended.
    const qint64 pid = gone.processId();
    // This also reaps the child; an unreaped zombie would still count as an existing process.
    gone.waitForFinished();
    return pid;
}

// Creates or truncates the file, then moves its access and modification times ageSeconds into the
// past, so that a test can have an old lock without waiting. False means that some step failed.
bool writeFile(const QString& path, const QByteArray& bytes, int ageSeconds = 0)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return false;
    // Closing flushes the buffered bytes. A flush after utimes() would set the modification time
    // back to now.
    file.close();
    const timeval then{std::time(nullptr) - ageSeconds, 0};
    const timeval times[2] = {then, then};
    return ::utimes(QFile::encodeName(path).constData(), times) == 0;
}

// A file that cannot be opened reads as empty, so callers compare with content that is not.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The tests go from naming a lock file, through judging one that exists, to taking and releasing
// one. Those that touch the disk use a temporary folder of their own, so none depends on another
// having run.
class TestUucpLock : public QObject
{
    Q_OBJECT

private slots:
    void fileNames_data();
    void fileNames();
    void aLinkAndItsDevice();
    void read_data();
    void read();
    void neitherFollowedNorWaitedOn();
    void acquire_data();
    void acquire();
    void ourLockFile();
    void releaseLeavesAnotherProgramsLock();
};

void TestUucpLock::fileNames_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("name");

    // clang-format off
    QTest::newRow("serial port")        << "/dev/ttyS0"              << "LCK..ttyS0";
    // The "/dev/" prefix is dropped and the slashes left become underscores: "/dev/pts/3" gives
    // "pts/3", then "pts_3".
    QTest::newRow("pseudo-terminal")    << "/dev/pts/3"              << "LCK..pts_3";
    QTest::newRow("below /dev")         << "/dev/serial/by-id/usb-x" << "LCK..serial_by-id_usb-x";
    // Nothing is dropped here, so the leading slash turns into an underscore too.
    QTest::newRow("outside /dev")       << "/tmp/modem"              << "LCK.._tmp_modem";
    // clang-format on
}

void TestUucpLock::fileNames()
{
    QFETCH(QString, device);
    QFETCH(QString, name);
    QCOMPARE(UucpLock::fileNameFor(device), name);
}

void TestUucpLock::aLinkAndItsDevice()
{
    // A stable name and the device it points to are one port: both names
    // are looked at, the device's first, in each folder.
    QTemporaryDir dir;
    // A plain file plays the device. It lies outside /dev, so its lock name holds the whole
    // temporary path and is computed below, not spelled out.
    const QString real = dir.filePath(QStringLiteral("ttyUSB0"));
    const QString link = dir.filePath(QStringLiteral("kelvaro-modem1"));
    QVERIFY(writeFile(real, QByteArray()));
    QVERIFY(QFile::link(real, link));
    const QString a = QStringLiteral("/a");
    const QString b = QStringLiteral("/b");
    const QString realName = UucpLock::fileNameFor(real);
    const QString linkName = UucpLock::fileNameFor(link);
    // Folders form the outer loop and names the inner one. Both names in /a come before either in
    // /b.
    QCOMPARE(UucpLock::lockPathsFor(link, {a, b}),
             QStringList({a + u'/' + realName, a + u'/' + linkName, b + u'/' + realName,
                          b + u'/' + linkName}));
    // A device that is not a link gives one path per folder, without a duplicate.
    QCOMPARE(UucpLock::lockPathsFor(real, {a}), QStringList{a + u'/' + realName});
}

// Where the bytes give a positive PID, that process decides whether the lock is alive, whatever
// the file's age. Where they do not, the age decides.
void TestUucpLock::read_data()
{
    QTest::addColumn<QByteArray>("bytes"); // "@" stands for the PID
    QTest::addColumn<bool>("livePid");     // the PID is a running process, else a dead one
    QTest::addColumn<int>("age");          // seconds since the file was written
    QTest::addColumn<bool>("namesPid");
    QTest::addColumn<QString>("program");
    QTest::addColumn<bool>("alive");

    // clang-format off
    QTest::newRow("UUCP form, live")       << QByteArray("     @\n")                  << true  << 60 << true  << ""        << true;
    // Written this second, yet not alive: a fresh file does not help once its PID is known to be
    // dead.
    QTest::newRow("UUCP form, dead")       << QByteArray("     @\n")                  << false << 0  << true  << ""        << false;
    QTest::newRow("QLockFile form, live")  << QByteArray("@\nminicom\nhost\nid\nb\n") << true  << 60 << true  << "minicom" << true;
    QTest::newRow("QLockFile form, dead")  << QByteArray("@\nminicom\nhost\n")        << false << 0  << true  << "minicom" << false;
    QTest::newRow("no line end")           << QByteArray("@")                         << true  << 60 << true  << ""        << true;
    // A program may have created its lock and not yet written the PID, so a new empty file counts
    // as held. The same file 60 seconds old does not.
    QTest::newRow("empty, just made")      << QByteArray()                            << true  << 0  << false << ""        << true;
    QTest::newRow("empty, old")            << QByteArray()                            << true  << 60 << false << ""        << false;
    QTest::newRow("not a number, old")     << QByteArray("minicom\n")                 << true  << 60 << false << ""        << false;
    // To kill(), 0 and negative numbers mean process groups or all processes, so probing them
    // could seem to find a live holder. They are read as no PID.
    QTest::newRow("PID 0")                 << QByteArray("0\n")                       << true  << 60 << false << ""        << false;
    QTest::newRow("negative PID")          << QByteArray("-1\n")                      << true  << 60 << false << ""        << false;
    // clang-format on
}

void TestUucpLock::read()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, livePid);
    QFETCH(int, age);
    QFETCH(bool, namesPid);
    QFETCH(QString, program);
    QFETCH(bool, alive);
    // The test process itself is the live one, as it surely outlasts the check.
    const qint64 pid = livePid ? QCoreApplication::applicationPid() : deadPid();
    QVERIFY(pid > 0);
    // With PID 4321, "     @\n" becomes "     4321\n". Rows without "@" stay as they are.
    bytes.replace('@', QByteArray::number(pid));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("LCK..ttyS0"));
    QVERIFY(writeFile(path, bytes, age));

    const std::optional<UucpLockInfo> info = UucpLock::read(path);
    // A stale or unreadable lock still gives a value; the last check shows that a missing file
    // gives none.
    QVERIFY(info);
    QCOMPARE(info->path, path);
    QCOMPARE(info->pid, namesPid ? pid : 0);
    QCOMPARE(info->program, program);
    QCOMPARE(info->alive, alive);
    QCOMPARE(info->owner, uint(::geteuid()));
    QVERIFY(!UucpLock::read(dir.filePath(QStringLiteral("LCK..ttyS1"))));
}

void TestUucpLock::neitherFollowedNorWaitedOn()
{
    // Anyone may put files in the lock folder: a link to a live lock is no
    // lock, and a FIFO must not stall the open of the port.
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("live"));
    // The target names this process, so following the link would report a live lock.
    QVERIFY(writeFile(target, QByteArray::number(QCoreApplication::applicationPid()) + '\n'));
    const QString link = dir.filePath(QStringLiteral("LCK..ttyS0"));
    QVERIFY(QFile::link(target, link));
    const std::optional<UucpLockInfo> linked = UucpLock::read(link);
    QVERIFY(linked);
    QVERIFY(!linked->alive);

    const QString fifo = dir.filePath(QStringLiteral("LCK..ttyS1"));
    // Opening a FIFO for reading normally blocks until a writer comes, and none does here.
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0644) == 0);
    const std::optional<UucpLockInfo> piped = UucpLock::read(fifo);
    QVERIFY(piped);
    QVERIFY(!piped->alive);
    QCOMPARE(piped->pid, 0);
}

void TestUucpLock::acquire_data()
{
    QTest::addColumn<QString>("existing"); // "", "live", "dead"
    QTest::addColumn<bool>("folderThere");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<bool>("passedOver");

    using O = UucpLock::Outcome;
    // clang-format off
    QTest::newRow("free")                  << ""     << true  << int(O::Taken)      << false;
    QTest::newRow("a live holder")         << "live" << true  << int(O::Held)       << false;
    // A stale lock does not stop the port from being taken, but it is reported in passedOver().
    QTest::newRow("a stale lock")          << "dead" << true  << int(O::Taken)      << true;
    QTest::newRow("no folder to write in") << ""     << false << int(O::NotWritten) << false;
    // clang-format on
}

void TestUucpLock::acquire()
{
    QFETCH(QString, existing);
    QFETCH(bool, folderThere);
    QFETCH(int, outcome);
    QFETCH(bool, passedOver);
    QTemporaryDir dir;
    // A folder below the temporary one, so that the last row can leave it out.
    const QString folder = dir.filePath(QStringLiteral("lock"));
    if (folderThere)
        QVERIFY(QDir().mkdir(folder));
    const QString device = QStringLiteral("/dev/ttyS0");
    const QString path = folder + QStringLiteral("/LCK..ttyS0");
    const qint64 other = existing == u"live" ? QCoreApplication::applicationPid() : deadPid();
    // The UUCP form pads the PID to ten characters: 4321 gets six spaces in front. At 60 seconds
    // old, the file can count as held only through its PID.
    if (!existing.isEmpty())
        QVERIFY(writeFile(path, QByteArray::number(other).rightJustified(10) + '\n', 60));

    UucpLock lock({folder});
    QCOMPARE(int(lock.acquire(device)), outcome);
    QCOMPARE(lock.passedOver().size(), passedOver ? 1 : 0);
    if (passedOver) {
        QCOMPARE(lock.passedOver().first().lock.pid, other);
        QVERIFY(lock.passedOver().first().removed);
    }
    // The live holder is this very process, and the answer is still Held: a lock this object did
    // not take is not its own, even with our PID in it. The file must stay untouched.
    if (outcome == int(UucpLock::Outcome::Held)) {
        QCOMPARE(lock.holder().pid, other);
        QCOMPARE(lock.holder().path, path);
        QVERIFY(lock.ownPath().isEmpty());
        QCOMPARE(UucpLock::read(path)->pid, other);
    } else if (outcome == int(UucpLock::Outcome::Taken)) {
        QCOMPARE(lock.ownPath(), path);
        // In the stale row this shows that the dead PID was replaced by ours.
        QCOMPARE(UucpLock::read(path)->pid, QCoreApplication::applicationPid());
        lock.release();
        QVERIFY(!QFile::exists(path));
    } else {
        QVERIFY(lock.ownPath().isEmpty());
    }
}

void TestUucpLock::ourLockFile()
{
    // The lines QLockFile writes, readable by every user whatever the umask.
    QTemporaryDir dir;
    UucpLock lock({dir.path()});
    // With this mask a file created as 0644 ends up as 0600, so the mode checked below cannot come
    // from a plain create.
    const mode_t mask = ::umask(077);
    // Checked after the mask is restored, because a failing QCOMPARE returns at once and would
    // leave 077 to the later tests.
    const UucpLock::Outcome outcome = lock.acquire(QStringLiteral("/dev/ttyUSB0"));
    ::umask(mask);
    QCOMPARE(outcome, UucpLock::Outcome::Taken);
    const QString path = dir.filePath(QStringLiteral("LCK..ttyUSB0"));
    QCOMPARE(lock.ownPath(), path);
    const QList<QByteArray> lines = readFile(path).split('\n');
    QCOMPARE(lines.size(), 6); // and the end of the last line
    QCOMPARE(lines[0], QByteArray::number(QCoreApplication::applicationPid()));
    QCOMPARE(lines[1], QByteArray("tst_uucp_lock"));
    // The host name differs between machines, so it only has to be there.
    QVERIFY(!lines[2].isEmpty());
    struct stat st = {};
    QVERIFY(::stat(QFile::encodeName(path).constData(), &st) == 0);
    // The mask drops the file type bits and keeps the permissions with the setuid, setgid and
    // sticky bits.
    QCOMPARE(st.st_mode & 07777, mode_t(0644));

    // Taking it again while we hold it: ours is let go of first, then written anew.
    QCOMPARE(lock.acquire(QStringLiteral("/dev/ttyUSB0")), UucpLock::Outcome::Taken);
    QCOMPARE(lock.ownPath(), path);
}

void TestUucpLock::releaseLeavesAnotherProgramsLock()
{
    // A program that found our lock stale (after a PID wrap, or by hand)
    // and wrote its own keeps it when we let go of ours.
    QTemporaryDir dir;
    UucpLock lock({dir.path()});
    QCOMPARE(lock.acquire(QStringLiteral("/dev/ttyS0")), UucpLock::Outcome::Taken);
    const QByteArray theirs = QByteArray::number(deadPid()) + "\nminicom\n";
    // Rewrites the same path in place, so the lock still exists when release() runs but its
    // content is no longer ours.
    QVERIFY(writeFile(lock.ownPath(), theirs));
    // Copied first, since release() empties ownPath().
    const QString path = lock.ownPath();
    lock.release();
    QCOMPARE(readFile(path), theirs);
    QVERIFY(lock.ownPath().isEmpty());
}

QTEST_GUILESS_MAIN(TestUucpLock)
#include "tst_uucp_lock.moc"
