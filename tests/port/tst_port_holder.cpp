// SPDX-License-Identifier: GPL-3.0-or-later
#include "port/PortHolder.h"
#include "support/Pty.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <fcntl.h>
#include <pty.h>
#include <sys/file.h>
#include <unistd.h>

using namespace kelvaro;

using test::Pty;

class TestPortHolder : public QObject
{
    Q_OBJECT

private slots:
    void nobodyElse();
    void byItsFlock();
    void byAnOpenDescriptor();
};

void TestPortHolder::nobodyElse()
{
    // Only this process has it open, without a flock: nobody else holds it.
    Pty pty;
    QVERIFY(!PortHolder::find(pty.path));
    QVERIFY(!PortHolder::find(QStringLiteral("/dev/kelvaro-no-such-tty")));
}

void TestPortHolder::byItsFlock()
{
    // Read from /proc/locks: found even when the holder is this process
    // (another port of the same program).
    Pty pty;
    const int fd = ::open(QFile::encodeName(pty.path).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    QVERIFY(fd >= 0);
    QVERIFY(::flock(fd, LOCK_EX | LOCK_NB) == 0);
    const std::optional<PortHolder> holder = PortHolder::find(pty.path);
    ::close(fd);
    QVERIFY(holder);
    QCOMPARE(holder->pid, QCoreApplication::applicationPid());
    QCOMPARE(holder->program, QStringLiteral("tst_port_holder"));
    QCOMPARE(holder->text(), QStringLiteral("in use by process %1 (tst_port_holder)")
                                 .arg(QCoreApplication::applicationPid()));
}

void TestPortHolder::byAnOpenDescriptor()
{
    // A program that took no lock at all, found by its descriptors.
    Pty pty;
    QProcess holder;
    holder.setStandardInputFile(pty.path);
    holder.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    QVERIFY(holder.waitForStarted());
    const qint64 pid = holder.processId();
    const std::optional<PortHolder> found = PortHolder::find(pty.path);
    holder.kill();
    holder.waitForFinished();
    QVERIFY(found);
    QCOMPARE(found->pid, pid);
    QCOMPARE(found->program, QStringLiteral("sleep"));
    QVERIFY(found->lockFile.isEmpty());
}

QTEST_GUILESS_MAIN(TestPortHolder)
#include "tst_port_holder.moc"
