// SPDX-License-Identifier: GPL-3.0-or-later
#include "port/UucpLock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvaro {

namespace {

// A lock file that names no process yet may be one another program has
// just created and not yet written.
constexpr qint64 kBeingWrittenSeconds = 2;
constexpr qsizetype kLongestLockFile = 4096;

bool processRuns(qint64 pid)
{
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return false;
    // EPERM: it runs, as another user.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

QString ownProgramName()
{
    // QLockFile compares this with the name of the process behind the PID.
    const QString path = QCoreApplication::applicationFilePath();
    if (!path.isEmpty())
        return QFileInfo(path).fileName();
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).fileName();
}

} // namespace

QStringList UucpLock::defaultFolders()
{
    QStringList folders;
    QStringList seen;
    for (const QString& folder : {QStringLiteral("/run/lock"), QStringLiteral("/var/lock")}) {
        const QString real = QFileInfo(folder).canonicalFilePath();
        if (real.isEmpty() || seen.contains(real) || !QFileInfo(real).isDir())
            continue;
        seen << real;
        folders << folder;
    }
    return folders;
}

QString UucpLock::fileNameFor(const QString& devicePath)
{
    QString name = devicePath;
    if (name.startsWith(QLatin1String("/dev/")))
        name.remove(0, 5);
    name.replace(u'/', u'_');
    return QStringLiteral("LCK..") + name;
}

QStringList UucpLock::lockPathsFor(const QString& device, const QStringList& folders)
{
    // Programs lock the name they opened; a link (/dev/serial/by-id/...)
    // and its device are one port.
    QStringList names;
    const QString real = QFileInfo(device).canonicalFilePath();
    names << fileNameFor(real.isEmpty() ? device : real);
    const QString given = fileNameFor(QDir::cleanPath(device));
    if (!names.contains(given))
        names << given;
    QStringList paths;
    for (const QString& folder : folders)
        for (const QString& name : names)
            paths << folder + u'/' + name;
    return paths;
}

std::optional<UucpLockInfo> UucpLock::read(const QString& path)
{
    // Not followed and not waited on: a link or a FIFO put in a shared lock
    // folder names nobody and cannot stall the open.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT)
        return std::nullopt;
    UucpLockInfo info;
    info.path = path;
    if (fd < 0) {
        struct stat st = {};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            return std::nullopt;
        info.owner = st.st_uid;
        // One this user may not read is judged as one that names nobody; a
        // link is no lock.
        info.alive =
            !S_ISLNK(st.st_mode) && std::time(nullptr) - st.st_mtime < kBeingWrittenSeconds;
        return info;
    }
    struct stat st = {};
    QByteArray bytes;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        info.owner = st.st_uid;
        bytes.resize(kLongestLockFile);
        const ssize_t n = ::read(fd, bytes.data(), kLongestLockFile);
        bytes.resize(n > 0 ? n : 0);
    }
    ::close(fd);
    if (!S_ISREG(st.st_mode))
        return info;

    // "  4242\n" (the UUCP way) or "4242\nminicom\nhost\n..." (QLockFile).
    const QList<QByteArray> lines = bytes.split('\n');
    bool ok = false;
    const qint64 pid = lines.value(0).trimmed().toLongLong(&ok);
    if (ok && pid > 0) {
        info.pid = pid;
        info.program = QString::fromUtf8(lines.value(1).trimmed());
        info.alive = processRuns(pid);
    } else {
        info.alive = std::time(nullptr) - st.st_mtime < kBeingWrittenSeconds;
    }
    return info;
}

UucpLock::UucpLock(QStringList folders) : m_folders(std::move(folders)) {}

UucpLock::~UucpLock()
{
    release();
}

void UucpLock::setFolders(QStringList folders)
{
    m_folders = std::move(folders);
}

UucpLock::Outcome UucpLock::acquire(const QString& device)
{
    release();
    m_holder = UucpLockInfo();
    m_passedOver.clear();

    const QStringList paths = lockPathsFor(device, m_folders);
    for (const QString& path : paths) {
        const std::optional<UucpLockInfo> info = read(path);
        if (!info)
            continue;
        if (info->alive) {
            m_holder = *info;
            return Outcome::Held;
        }
        const bool removed = ::unlink(QFile::encodeName(path).constData()) == 0 || errno == ENOENT;
        m_passedOver.append({*info, removed});
    }

    // Ours goes under the device's real name, the first in each folder's group.
    const qsizetype namesPerFolder = m_folders.isEmpty() ? 0 : paths.size() / m_folders.size();
    for (qsizetype i = 0; i < m_folders.size(); ++i) {
        const QString& path = paths[i * namesPerFolder];
        if (writeOwn(path)) {
            m_own = path;
            return Outcome::Taken;
        }
        if (errno != EEXIST)
            continue;
        // Another program came between our look and our write.
        const std::optional<UucpLockInfo> info = read(path);
        if (info && info->alive) {
            m_holder = *info;
            return Outcome::Held;
        }
    }
    return Outcome::NotWritten;
}

bool UucpLock::writeOwn(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // The lines QLockFile writes, so Qt programs see whose it is and when it
    // went stale: PID, program, host, machine and boot.
    const QByteArray text = QByteArray::number(QCoreApplication::applicationPid()) + '\n' +
                            ownProgramName().toUtf8() + '\n' +
                            QSysInfo::machineHostName().toUtf8() + '\n' +
                            QSysInfo::machineUniqueId() + '\n' + QSysInfo::bootUniqueId() + '\n';
    // Others must be able to read it, whatever the umask.
    const bool written = ::fchmod(fd, 0644) == 0 &&
                         ::write(fd, text.constData(), static_cast<size_t>(text.size())) ==
                             static_cast<ssize_t>(text.size());
    const int saved = errno;
    ::close(fd);
    if (!written) {
        ::unlink(QFile::encodeName(path).constData());
        errno = saved;
    }
    return written;
}

void UucpLock::release()
{
    if (m_own.isEmpty())
        return;
    const std::optional<UucpLockInfo> info = read(m_own);
    if (info && info->pid == QCoreApplication::applicationPid())
        ::unlink(QFile::encodeName(m_own).constData());
    m_own.clear();
}

} // namespace kelvaro
