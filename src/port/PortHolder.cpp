// SPDX-License-Identifier: GPL-3.0-or-later
#include "port/PortHolder.h"

#include "port/UucpLock.h"

#include <QFile>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace kelvaro {

namespace {

QByteArray readProcFile(const QString& path)
{
    // Files of /proc have no size: read to the end.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// /proc/locks: "1: FLOCK  ADVISORY  WRITE 4242 00:19:7 0 EOF", the file
// given as major:minor (hexadecimal) of its file system and its inode.
qint64 flockHolder(const struct stat& node)
{
    const QList<QByteArray> lines = readProcFile(QStringLiteral("/proc/locks")).split('\n');
    for (const QByteArray& line : lines) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // A waiter's line starts "1: -> FLOCK ..."; only the holder counts.
        if (fields.size() < 6 || fields[1] != "FLOCK")
            continue;
        const QList<QByteArray> id = fields[5].split(':');
        if (id.size() != 3)
            continue;
        bool ok[4] = {};
        const uint major = id[0].toUInt(&ok[0], 16);
        const uint minor = id[1].toUInt(&ok[1], 16);
        const qulonglong inode = id[2].toULongLong(&ok[2]);
        const qint64 pid = fields[4].toLongLong(&ok[3]);
        if (ok[0] && ok[1] && ok[2] && ok[3] && pid > 0 && major == ::major(node.st_dev) &&
            minor == ::minor(node.st_dev) && inode == node.st_ino)
            return pid;
    }
    return 0;
}

// Another process with a descriptor on the device, among those whose
// /proc/PID/fd this user may read.
qint64 openerOf(dev_t device)
{
    const qint64 self = ::getpid();
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return 0;
    qint64 found = 0;
    while (dirent* entry = ::readdir(proc)) {
        bool number = false;
        const qint64 pid = QByteArray(entry->d_name).toLongLong(&number);
        if (!number || pid <= 0 || pid == self)
            continue;
        const QByteArray fdFolder = "/proc/" + QByteArray(entry->d_name) + "/fd";
        DIR* fds = ::opendir(fdFolder.constData());
        if (!fds)
            continue;
        while (dirent* fd = ::readdir(fds)) {
            if (fd->d_name[0] == '.')
                continue;
            struct stat st = {};
            const QByteArray path = fdFolder + '/' + fd->d_name;
            if (::stat(path.constData(), &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == device) {
                found = pid;
                break;
            }
        }
        ::closedir(fds);
        if (found)
            break;
    }
    ::closedir(proc);
    return found;
}

} // namespace

QString PortHolder::processText() const
{
    if (pid <= 0)
        return QStringLiteral("another program");
    if (program.isEmpty())
        return QStringLiteral("process %1").arg(pid);
    return QStringLiteral("process %1 (%2)").arg(pid).arg(program);
}

QString PortHolder::text() const
{
    QString line = QStringLiteral("in use by ") + processText();
    if (!lockFile.isEmpty())
        line += QStringLiteral(", locked in ") + lockFile;
    return line;
}

PortHolder PortHolder::fromLock(const UucpLockInfo& lock)
{
    PortHolder holder;
    holder.pid = lock.pid;
    // The running process's name over what the file claims, unless the
    // file has it in full.
    const QString running = programOf(lock.pid);
    holder.program = running.isEmpty() || lock.program.startsWith(running) ? lock.program : running;
    holder.lockFile = lock.path;
    return holder;
}

std::optional<PortHolder> PortHolder::find(const QString& device)
{
    struct stat node = {};
    if (::stat(QFile::encodeName(device).constData(), &node) != 0 || !S_ISCHR(node.st_mode))
        return std::nullopt;
    qint64 pid = flockHolder(node);
    if (pid == 0)
        pid = openerOf(node.st_rdev);
    if (pid == 0)
        return std::nullopt;
    PortHolder holder;
    holder.pid = pid;
    holder.program = programOf(pid);
    return holder;
}

QString PortHolder::programOf(qint64 pid)
{
    if (pid <= 0)
        return QString();
    // comm is cut at 15 bytes; the command line's first word has it whole
    // when it begins the same.
    const QString comm =
        QString::fromUtf8(readProcFile(QStringLiteral("/proc/%1/comm").arg(pid)).trimmed());
    const QByteArray command = readProcFile(QStringLiteral("/proc/%1/cmdline").arg(pid));
    const QString first = QString::fromLocal8Bit(command.left(command.indexOf('\0')));
    const QString name = first.mid(first.lastIndexOf(u'/') + 1);
    return !comm.isEmpty() && name.startsWith(comm) ? name : comm;
}

} // namespace kelvaro
