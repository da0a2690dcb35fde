// SPDX-License-Identifier: GPL-3.0-or-later
#include "call/SendLog.h"

#include "core/Organisation.h"
#include "settings/FileReasons.h"
#include "settings/UserFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <fcntl.h>
#include <iconv.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvaro {

namespace {

const char* const kFileName = "DialData.log";
const char* const kHeaderLine1 =
    " 日  付    時  刻      送信先電話番号                    メッセージ";
const char* const kHeaderLine2 =
    "－－－－＋－－－－＋－－－－－－－－－－＋－－－－－－－－－－－－－－－－－－－－";
constexpr int kNumberWidth = 20;
// Looks at the log again when another program created, removed or
// replaced it between the look and the open.
constexpr int kOpenAttempts = 4;
// Names tried for the new log written aside before it is linked in place.
constexpr int kTemporaryNames = 16;
const int kOpenFlags = O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

// Writes every byte, or returns the errno of the write that failed.
int writeAll(int fd, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    size_t left = static_cast<size_t>(bytes.size());
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return errno;
        if (written == 0)
            return ENOSPC;
        data += written;
        left -= static_cast<size_t>(written);
    }
    return 0;
}

// Appends the bytes whole or not at all. Under an flock, so a write cut
// short (a full disk) is taken back before another program appends behind
// it; the next record then never glues onto half of this one.
int appendWhole(int fd, const QByteArray& bytes)
{
    // Without flock (some network file systems) the append still goes out
    // in one piece; only taking it back is then less safe.
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    struct stat before = {};
    if (::fstat(fd, &before) != 0)
        return errno;
    const int error = writeAll(fd, bytes);
    if (error != 0 && ::ftruncate(fd, before.st_size) != 0) {
        // Nothing more can be done; the failure is reported all the same.
    }
    return error;
}

// Makes the missing folders with mode 0700, as the XDG rules ask.
bool makeFolders(const QString& folder)
{
    const QFileInfo info(folder);
    if (info.exists())
        return true;
    if (!info.isRoot() && !makeFolders(info.absolutePath()))
        return false;
    return ::mkdir(QFile::encodeName(folder).constData(), 0700) == 0 || errno == EEXIST;
}

enum class Creation { Created, Exists, Failed };

// A new log appears complete or not at all: written aside, then linked into
// place. linkat() fails with EEXIST when another program created the log
// meanwhile; then only the record is appended. Nothing is left behind when
// the text cannot be written whole.
Creation createWithHeader(int folder, const QByteArray& name, const QByteArray& whole,
                          QString* reason)
{
    int temporary = -1;
    QByteArray temporaryName;
    for (int i = 0; i < kTemporaryNames && temporary < 0; ++i) {
        temporaryName =
            "." + name + "." + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
        temporary = ::openat(folder, temporaryName.constData(),
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (temporary < 0 && errno != EEXIST)
            break;
    }
    if (temporary >= 0) {
        int error = writeAll(temporary, whole);
        if (::close(temporary) != 0 && error == 0)
            error = errno;
        if (error != 0) {
            ::unlinkat(folder, temporaryName.constData(), 0);
            *reason = systemReason(error);
            return Creation::Failed;
        }
        const int linked = ::linkat(folder, temporaryName.constData(), folder, name.constData(), 0);
        const int linkError = linked == 0 ? 0 : errno;
        ::unlinkat(folder, temporaryName.constData(), 0);
        if (linked == 0)
            return Creation::Created;
        if (linkError == EEXIST)
            return Creation::Exists;
    }
    // No file aside or no hard links on this file system: create the log
    // exclusively and remove it again when it could not be written whole.
    const int fd = ::openat(folder, name.constData(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST)
            return Creation::Exists;
        *reason = systemReason(errno);
        return Creation::Failed;
    }
    int error = appendWhole(fd, whole);
    if (error != 0)
        ::unlinkat(folder, name.constData(), 0);
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0)
        return Creation::Created;
    *reason = systemReason(error);
    return Creation::Failed;
}

enum class Attempt { Done, Failed, Again };

// One look at the log and one append: creates it when it is missing,
// refuses what is not a regular file and a link of someone else.
Attempt appendOnce(int folder, const QByteArray& name, const QByteArray& line, QString* reason)
{
    struct stat entry = {};
    if (::fstatat(folder, name.constData(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) {
            *reason = systemReason(errno);
            return Attempt::Failed;
        }
        switch (createWithHeader(folder, name, SendLog::header() + line, reason)) {
        case Creation::Created:
            return Attempt::Done;
        case Creation::Exists:
            return Attempt::Again;
        case Creation::Failed:
            return Attempt::Failed;
        }
    }

    int flags = kOpenFlags;
    if (S_ISLNK(entry.st_mode)) {
        // The kernel's rule for links in shared folders: follow a link only
        // when it is the user's own or the folder owner's.
        struct stat owner = {};
        if (::fstat(folder, &owner) != 0) {
            *reason = systemReason(errno);
            return Attempt::Failed;
        }
        if (entry.st_uid != ::geteuid() && entry.st_uid != owner.st_uid) {
            *reason = QStringLiteral("a symbolic link of another user, not followed");
            return Attempt::Failed;
        }
        // Look at the target before opening it: opening a FIFO or a device
        // blocks or acts on it.
        struct stat target = {};
        if (::fstatat(folder, name.constData(), &target, 0) != 0) {
            *reason = systemReason(errno);
            return Attempt::Failed;
        }
        if (!S_ISREG(target.st_mode)) {
            *reason = notRegularFileReason(target.st_mode);
            return Attempt::Failed;
        }
    } else if (!S_ISREG(entry.st_mode)) {
        *reason = notRegularFileReason(entry.st_mode);
        return Attempt::Failed;
    } else {
        flags |= O_NOFOLLOW;
    }

    const int fd = ::openat(folder, name.constData(), flags);
    if (fd < 0) {
        if (errno == ELOOP || errno == ENOENT)
            return Attempt::Again; // replaced or removed since the look
        *reason = systemReason(errno);
        return Attempt::Failed;
    }
    // What was opened must be what was looked at.
    struct stat opened = {};
    struct stat now = {};
    bool same = ::fstat(fd, &opened) == 0 &&
                ::fstatat(folder, name.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
                now.st_dev == entry.st_dev && now.st_ino == entry.st_ino;
    if (same && !S_ISLNK(entry.st_mode))
        same = opened.st_dev == entry.st_dev && opened.st_ino == entry.st_ino;
    if (!same || !S_ISREG(opened.st_mode)) {
        ::close(fd);
        return Attempt::Again;
    }
    int error = appendWhole(fd, line);
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0)
        return Attempt::Done;
    *reason = systemReason(error);
    return Attempt::Failed;
}

// Whether the entry exists and belongs to the user; a symbolic link counts
// by its own owner, as the append's rule for links has it.
bool ownedBy(const QString& path, uid_t user)
{
    struct stat entry = {};
    return ::lstat(QFile::encodeName(path).constData(), &entry) == 0 && entry.st_uid == user;
}

bool folderOwnedAndWritableBy(const QString& folder, uid_t user)
{
    const QByteArray name = QFile::encodeName(folder);
    struct stat entry = {};
    return ::stat(name.constData(), &entry) == 0 && S_ISDIR(entry.st_mode) &&
           entry.st_uid == user && ::faccessat(AT_FDCWD, name.constData(), W_OK, AT_EACCESS) == 0;
}

} // namespace

SendLog::SendLog(QString path) : m_path(std::move(path)) {}

QString SendLog::defaultPath()
{
    return defaultPathFor(QCoreApplication::applicationDirPath());
}

QString SendLog::defaultPathFor(const QString& programFolder)
{
    const QString fileName = QString::fromLatin1(kFileName);
    const QString dataLog =
        userFolder(UserFolder::Data) + u'/' + QLatin1String(kOrganisation) + u'/' + fileName;
    const uid_t user = ::geteuid();
    // One log per user: whoever has logged in the data folder stays there.
    if (ownedBy(dataLog, user))
        return dataLog;
    // A folder of the user's own, such as ~/opt/kelvaro/bin or a build
    // tree, keeps its log beside the program. Root never writes into a
    // program's folder: its folders are the system's.
    if (!programFolder.isEmpty() && user != 0) {
        const QString beside = QDir(programFolder).filePath(fileName);
        if (ownedBy(beside, user) || folderOwnedAndWritableBy(programFolder, user))
            return beside;
    }
    return dataLog;
}

QByteArray SendLog::toCp932(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    iconv_t cd = iconv_open("CP932", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return text.toLatin1();
    QByteArray out(utf8.size() * 2 + 8, '\0');
    char* in = const_cast<char*>(utf8.constData());
    size_t inLeft = static_cast<size_t>(utf8.size());
    char* outPtr = out.data();
    size_t outLeft = static_cast<size_t>(out.size());
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1))
            break;
        if (errno != EILSEQ && errno != EINVAL)
            break;
        // Skip the whole UTF-8 sequence of the character it cannot hold.
        size_t skip = 1;
        while (skip < inLeft && (static_cast<unsigned char>(in[skip]) & 0xC0) == 0x80)
            ++skip;
        in += skip;
        inLeft -= skip;
        if (outLeft > 0) {
            *outPtr++ = '?';
            --outLeft;
        }
    }
    iconv_close(cd);
    out.truncate(static_cast<qsizetype>(outPtr - out.data()));
    return out;
}

QByteArray SendLog::header()
{
    return toCp932(QString::fromUtf8(kHeaderLine1) + QStringLiteral("\r\n") +
                   QString::fromUtf8(kHeaderLine2) + QStringLiteral("\r\n"));
}

QByteArray SendLog::record(const QString& destinationNumber, const QString& messageText,
                           const QDateTime& when)
{
    const QString number = destinationNumber.left(kNumberWidth).leftJustified(kNumberWidth, u' ');
    const QString line = when.toString(QStringLiteral("yy/MM/dd")) + QStringLiteral("  ") +
                         when.toString(QStringLiteral("HH:mm:ss")) + QStringLiteral("  ") + number +
                         QStringLiteral("  ") + messageText + QStringLiteral("\r\n");
    return toCp932(line);
}

bool SendLog::append(const QString& destinationNumber, const QString& messageText,
                     const QDateTime& when, QString* reason) const
{
    const QByteArray line = record(destinationNumber, messageText, when);
    const QFileInfo info(m_path);
    QString why;
    Attempt attempt = Attempt::Failed;
    if (!makeFolders(info.absolutePath())) {
        why = systemReason(errno);
    } else {
        const int folder = ::open(QFile::encodeName(info.absolutePath()).constData(),
                                  O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder < 0) {
            why = systemReason(errno);
        } else {
            const QByteArray name = QFile::encodeName(info.fileName());
            attempt = Attempt::Again;
            for (int i = 0; i < kOpenAttempts && attempt == Attempt::Again; ++i)
                attempt = appendOnce(folder, name, line, &why);
            if (attempt == Attempt::Again)
                why = QStringLiteral("the file kept changing while it was opened");
            ::close(folder);
        }
    }
    if (attempt == Attempt::Done)
        return true;
    if (reason)
        *reason = why;
    return false;
}

} // namespace kelvaro
