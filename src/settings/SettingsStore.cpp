// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/SettingsStore.h"

#include "core/Organisation.h"
#include "settings/FileReasons.h"
#include "settings/SettingsLayout.h"
#include "settings/StoreFiles.h"
#include "settings/UserFolders.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>
#include <QStringDecoder>
#include <QTemporaryFile>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvaro {

namespace {

using Nanoseconds = std::chrono::nanoseconds;

// How long removing or setting aside the store waits for another
// program's write.
constexpr std::chrono::milliseconds kWriterLockWait{2000};
// How often a held update lock is tried again.
constexpr std::chrono::milliseconds kUpdateLockRetry{10};
// How far the store's time of change is moved on at least (see
// moveModificationTimeOn); QSettings compares it in milliseconds.
constexpr std::chrono::milliseconds kTimeStep{1};
// Copies of damaged versions kept within one second.
constexpr int kDamagedNames = 100;

QString address(const QString& section, const QString& key)
{
    return section + u'/' + key;
}

QString userStoreFile()
{
    // The file QSettings would use for the organization in the user scope.
    return userFolder(UserFolder::Config) + u'/' + QLatin1String(kOrganisation) +
           QStringLiteral(".conf");
}

// Why the store's path must not be opened: empty when nothing is there yet
// or it is a regular file. Only looked at: opening a FIFO blocks until a
// writer comes, opening a device may act on the device.
QString refusalOf(const QString& file)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(file).constData(), &st) != 0 || S_ISREG(st.st_mode))
        return QString();
    return notRegularFileReason(st.st_mode);
}

SettingsStore::FileVersion versionOf(const QString& file)
{
    SettingsStore::FileVersion version;
    struct stat st = {};
    if (::stat(QFile::encodeName(file).constData(), &st) != 0)
        return version;
    version.exists = true;
    version.device = st.st_dev;
    version.inode = st.st_ino;
    version.size = st.st_size;
    version.modifiedNs =
        (std::chrono::seconds(st.st_mtim.tv_sec) + Nanoseconds(st.st_mtim.tv_nsec)).count();
    return version;
}

// The whole file, or nothing when it is not a regular file or cannot be
// read. Never blocks on a FIFO put there meanwhile.
std::optional<QByteArray> readRegularFile(const QString& file)
{
    const int fd =
        ::open(QFile::encodeName(file).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    struct stat st = {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    QByteArray bytes;
    char buffer[16384];
    while (ok) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        bytes.append(buffer, n);
    }
    ::close(fd);
    return ok ? std::optional<QByteArray>(bytes) : std::nullopt;
}

bool isUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(bytes);
    Q_UNUSED(text);
    return !decoder.hasError();
}

// Segments of ASCII letters, digits and underscores between single slashes.
bool isPlainKey(const QString& key)
{
    bool segmentStart = true;
    for (const QChar c : key) {
        if (c == u'/') {
            if (segmentStart)
                return false;
            segmentStart = true;
            continue;
        }
        if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != u'_')
            return false;
        segmentStart = false;
    }
    return !segmentStart;
}

bool parsesCleanly(const QByteArray& bytes)
{
    // A reader of its own, on a copy: QSettings shares one parse of a file
    // among all its readers in the program and parses a section only when it
    // is looked at, so no reader of the store itself can tell.
    QTemporaryFile copy;
    if (!copy.open() || copy.write(bytes) != bytes.size() || !copy.flush())
        return true;
    QSettings probe(copy.fileName(), QSettings::IniFormat);
    const QStringList keys = probe.allKeys();
    if (probe.status() == QSettings::FormatError)
        return false;
    // What QSettings writes back from it must parse too: a hand-edited key
    // such as "Number/" is written in a form its own parser refuses, and
    // the next program would find the store damaged after the first write.
    // Only keys decide that; keys of plain names, the store's own, are
    // written as they read, so the rewrite (and the two syncs QSettings
    // makes for it) is spared on every start of a program.
    if (std::all_of(keys.cbegin(), keys.cend(), isPlainKey))
        return true;
    // A scratch copy: a direct write will do where no new file can be made.
    probe.setAtomicSyncRequired(false);
    probe.setValue(QStringLiteral("Probe/Rewrite"), 1);
    probe.sync();
    const std::optional<QByteArray> written = readRegularFile(copy.fileName());
    QTemporaryFile second;
    if (!written || !second.open() || second.write(*written) != written->size() || !second.flush())
        return true;
    QSettings reader(second.fileName(), QSettings::IniFormat);
    reader.allKeys();
    return reader.status() != QSettings::FormatError;
}

// The system's reason why a new version of the store cannot be written,
// found by trying what QSettings does: open the file for writing, write a
// new file beside it. Empty when nothing failed.
QString writeFailureReason(const QString& file)
{
    const QByteArray path = QFile::encodeName(file);
    struct stat st = {};
    qint64 size = 0;
    if (::stat(path.constData(), &st) == 0) {
        if (!S_ISREG(st.st_mode))
            return notRegularFileReason(st.st_mode);
        const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0)
            return systemReason(errno);
        ::close(fd);
        size = st.st_size;
    } else if (errno != ENOENT) {
        return systemReason(errno);
    }

    // QSettings makes the missing folders; the nearest one that exists must
    // take a new file.
    QFileInfo folder(QFileInfo(file).absolutePath());
    while (!folder.exists() && !folder.isRoot())
        folder.setFile(folder.absolutePath());
    if (!folder.isDir())
        return systemReason(ENOTDIR);
    QByteArray probe = QFile::encodeName(folder.absoluteFilePath()) + "/." +
                       QFile::encodeName(QFileInfo(file).fileName()) + ".XXXXXX";
    const int fd = ::mkostemp(probe.data(), O_CLOEXEC);
    if (fd < 0)
        return systemReason(errno);
    int error = 0;
    const QByteArray filler(qMax<qint64>(size, 4096), '\n');
    if (::write(fd, filler.constData(), static_cast<size_t>(filler.size())) != filler.size())
        error = errno == 0 ? ENOSPC : errno;
    else if (::fdatasync(fd) != 0)
        error = errno;
    ::close(fd);
    ::unlink(probe.constData());
    return error == 0 ? QString() : systemReason(error);
}

// QSettings reads a file again only when its size or its time of change
// (in milliseconds) differs from what it read last, and two writes within
// one tick of the file system's clock get the same time. Moving the time
// on makes the next read a fresh one.
void moveModificationTimeOn(const QString& file, qint64 modifiedNs)
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const Nanoseconds current = std::chrono::seconds(now.tv_sec) + Nanoseconds(now.tv_nsec);
    const Nanoseconds later = std::max(current, Nanoseconds(modifiedNs) + kTimeStep);
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(later);
    const timespec times[2] = {
        {0, UTIME_OMIT},
        {static_cast<time_t>(seconds.count()), static_cast<long>((later - seconds).count())}};
    ::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0);
}

// While one of these lives, what QSettings and QLockFile create (the
// store, its folder, the writers' lock file) is for the user alone: they
// create by the umask, and the store holds the recent destination numbers.
// The umask is the process's; a file another thread creates meanwhile only
// comes out stricter.
class OwnerOnlyFiles
{
public:
    OwnerOnlyFiles() : m_old(::umask(077)) { ::umask(m_old | 077); }
    ~OwnerOnlyFiles() { ::umask(m_old); }
    OwnerOnlyFiles(const OwnerOnlyFiles&) = delete;
    OwnerOnlyFiles& operator=(const OwnerOnlyFiles&) = delete;

private:
    mode_t m_old;
};

// The permission bits of a regular file; 0 when there is none.
mode_t regularFileMode(const QString& file)
{
    struct stat st = {};
    if (::lstat(QFile::encodeName(file).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    return st.st_mode & 07777;
}

// The mode that makes a file the user's alone: read and write at most, a
// stricter mode kept. Nothing when the file is so already.
std::optional<mode_t> ownerOnlyMode(mode_t mode)
{
    if ((mode & 07177) == 0)
        return std::nullopt;
    return mode & 0600;
}

// A file of the store made by an older version, or by hand, is made the
// user's alone before it is rewritten (QSaveFile gives the new version the
// old one's mode). A link is not followed.
void keepForOwner(const QString& file)
{
    const QByteArray path = QFile::encodeName(file);
    struct stat st = {};
    if (::lstat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return;
    if (const std::optional<mode_t> mode = ownerOnlyMode(st.st_mode))
        ::chmod(path.constData(), *mode);
}

// Moves a damaged store to "<store>.damaged-<date>-<time>", or a name of
// its own when another was set aside in the same second. The path it got,
// or empty when it could not be moved.
QString moveAside(const QString& file)
{
    const QByteArray from = QFile::encodeName(file);
    const QString stamped = damagedCopyPrefix(file) + QDateTime::currentDateTime().toString(
                                                          QStringLiteral("yyyyMMdd-hhmmss"));
    for (int n = 0; n < kDamagedNames; ++n) {
        const QString copy = n == 0 ? stamped : stamped + u'-' + QString::number(n);
        const QByteArray to = QFile::encodeName(copy);
        int moved =
            ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
        if (moved != 0 && errno == EINVAL) {
            // A file system that cannot rename without replacing.
            moved = ::link(from.constData(), to.constData());
            if (moved == 0)
                ::unlink(from.constData());
        }
        if (moved == 0) {
            keepForOwner(copy);
            return copy;
        }
        if (errno != EEXIST)
            return QString();
    }
    return QString();
}

// An flock on a file of its own. The holder removes the file before it
// lets go, so no lock file is left behind; a program that got the lock on
// a file already removed tries again on the new one.
class ExclusiveLock
{
public:
    enum class Attempt { Held, Busy, Failed };

    // Without create, only a lock file that is there is taken (to remove it).
    ExclusiveLock(const QString& path, bool create)
        : m_path(QFile::encodeName(path)), m_create(create)
    {
    }
    ~ExclusiveLock()
    {
        if (m_fd < 0)
            return;
        ::unlink(m_path.constData());
        ::close(m_fd);
    }
    ExclusiveLock(const ExclusiveLock&) = delete;
    ExclusiveLock& operator=(const ExclusiveLock&) = delete;

    // One try, without waiting.
    Attempt tryOnce()
    {
        for (;;) {
            const int fd = ::open(
                m_path.constData(),
                O_RDWR | (m_create ? O_CREAT : 0) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
            if (fd < 0)
                return Attempt::Failed;
            if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
                const int error = errno;
                ::close(fd);
                if (error == EINTR)
                    continue;
                return error == EWOULDBLOCK ? Attempt::Busy : Attempt::Failed;
            }
            struct stat held = {};
            struct stat named = {};
            if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
                ::close(fd);
                return Attempt::Failed;
            }
            if (::lstat(m_path.constData(), &named) == 0 && named.st_dev == held.st_dev &&
                named.st_ino == held.st_ino) {
                if (const std::optional<mode_t> mode = ownerOnlyMode(held.st_mode))
                    ::fchmod(fd, *mode);
                m_fd = fd;
                return Attempt::Held;
            }
            ::close(fd);
            if (!m_create)
                return Attempt::Failed; // removed by its holder: nothing left to remove
        }
    }

    // Tries again from a precise timer until the lock is held or the wait is
    // over. Meanwhile the event loop runs, all but user input, so a window
    // keeps being painted; a blocking flock would freeze it for as long as
    // another program holds the lock. Without an application there is no
    // loop to run, and no wait.
    Attempt take(std::chrono::milliseconds wait)
    {
        Attempt attempt = tryOnce();
        if (attempt != Attempt::Busy || !QCoreApplication::instance())
            return attempt;
        QTimer retry;
        retry.setTimerType(Qt::PreciseTimer);
        retry.setInterval(kUpdateLockRetry);
        QObject::connect(&retry, &QTimer::timeout, [&] { attempt = tryOnce(); });
        QTimer deadline;
        deadline.setTimerType(Qt::PreciseTimer);
        deadline.setSingleShot(true);
        bool over = false;
        QObject::connect(&deadline, &QTimer::timeout, [&] { over = true; });
        retry.start();
        deadline.start(wait);
        while (attempt == Attempt::Busy && !over)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents |
                                            QEventLoop::ExcludeUserInputEvents);
        return attempt;
    }

private:
    QByteArray m_path;
    bool m_create;
    int m_fd = -1;
};

// Removes one file; a file that is not there is no failure. Empty, or the
// system's reason.
QString removeFile(const QString& file)
{
    if (::unlink(QFile::encodeName(file).constData()) == 0 || errno == ENOENT)
        return QString();
    return systemReason(errno);
}

// Removes a file kept for the store other than the store itself. Folders
// and other special files of the same name are not the store's and stay.
QString removeKeptFile(const StoreFile& file)
{
    struct stat st = {};
    switch (file.kind) {
    case StoreFile::Kind::Settings:
        break;
    case StoreFile::Kind::UpdateLock: {
        // Taken first, as an update takes it, so no update is cut off; the
        // holder's removal of it goes with the lock. One held past the wait
        // belongs to a program stopped in its update; one that cannot be
        // opened says why it cannot be removed either.
        ExclusiveLock lock(file.path, false);
        if (lock.take(SettingsStore::kUpdateLockWait) == ExclusiveLock::Attempt::Held)
            return QString();
        return removeFile(file.path);
    }
    case StoreFile::Kind::WriterLock:
    case StoreFile::Kind::Plain:
        if (::lstat(QFile::encodeName(file.path).constData(), &st) == 0 &&
            (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)))
            return removeFile(file.path);
        break;
    case StoreFile::Kind::DamagedCopies: {
        const QFileInfo pattern(file.path);
        const QDir folder = pattern.dir();
        QString reason;
        for (const QString& name :
             folder.entryList({pattern.fileName()}, QDir::AllEntries | QDir::System | QDir::Hidden |
                                                        QDir::NoDotAndDotDot)) {
            const QString copy = folder.filePath(name);
            if (::lstat(QFile::encodeName(copy).constData(), &st) != 0 ||
                !(S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)))
                continue;
            const QString why = removeFile(copy);
            if (reason.isEmpty())
                reason = why;
        }
        return reason;
    }
    }
    return QString();
}

} // namespace

SettingsStore::SettingsStore() : SettingsStore(userStoreFile())
{
    m_usersStore = true;
}

SettingsStore::SettingsStore(const QString& iniFile) : m_file(QFileInfo(iniFile).absoluteFilePath())
{
}

SettingsStore::~SettingsStore() = default;

QSettings* SettingsStore::settings() const
{
    // Looked at before every use, since QSettings opens the file on every
    // read after a change.
    m_refusal = refusalOf(m_file);
    if (!m_refusal.isEmpty())
        return nullptr;
    if (!m_settings) {
        m_settings = std::make_unique<QSettings>(m_file, QSettings::IniFormat);
        m_settings->setFallbacksEnabled(false);
    }
    return m_settings.get();
}

QString SettingsStore::ReadSetting(const QString& section, const QString& key,
                                   const QString& defaultValue) const
{
    return storedSetting({section, key}).value_or(defaultValue);
}

std::optional<QString> SettingsStore::storedSetting(const SettingKey& setting) const
{
    setAsideIfDamaged();
    QSettings* settings = this->settings();
    if (!settings)
        return std::nullopt;
    // sync() re-reads the file when another program changed it. With no
    // pending change of ours it never writes, so a read cannot replace a
    // damaged or unreadable file.
    settings->sync();
    const QVariant value = settings->value(address(setting.section, setting.key));
    if (!value.isValid())
        return std::nullopt;
    // A hand-edited INI line with an unquoted comma reads as a list.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(u',');
    return value.toString();
}

void SettingsStore::setAsideIfDamaged() const
{
    // Qt would read what it understands of a file it cannot parse, or read
    // as UTF-8 (a hand edit in Shift_JIS reads as U+FFFD), and write that
    // back on the next write. Such a file is moved aside whole instead, and
    // the store starts from nothing. Each version of the file is looked at
    // once.
    const FileVersion now = versionOf(m_file);
    if (!now.exists || now == m_checked)
        return;
    m_checked = now;
    const std::optional<QByteArray> bytes = readRegularFile(m_file);
    if (!bytes || (isUtf8(*bytes) && parsesCleanly(*bytes)))
        return;
    // Under the lock QSettings takes for its writes, so that no other
    // program's new version is moved aside instead. A file that cannot be
    // moved (a read-only folder) is read as it is; nothing can be written
    // back to it either.
    const OwnerOnlyFiles privately;
    QLockFile writers(writerLockFile(m_file));
    if (!writers.tryLock(static_cast<int>(kWriterLockWait.count())))
        return;
    if (versionOf(m_file) != now) {
        m_checked = FileVersion();
        return;
    }
    const QString copy = moveAside(m_file);
    if (copy.isEmpty())
        return;
    m_keptDamaged = copy;
    m_checked = versionOf(m_file);
    if (m_setAsideNotice)
        m_setAsideNotice(copy);
}

bool SettingsStore::commit(const std::function<void(QSettings&)>& change)
{
    setAsideIfDamaged();
    QSettings* settings = this->settings();
    if (!settings)
        return failed(m_refusal);
    const OwnerOnlyFiles privately;
    keepForOwner(m_file);
    const mode_t modeBefore = regularFileMode(m_file);
    const FileVersion before = versionOf(m_file);
    change(*settings);
    settings->sync();
    // QSettings' status keeps its first error for good, so it cannot say
    // whether this write failed. A write that reached the disk put a new
    // file in place of the old one.
    const FileVersion after = versionOf(m_file);
    if (after.exists && after != before) {
        // QSaveFile lets the owner write the new version of a file that
        // the owner could only read; it keeps the mode it had.
        if (modeBefore != 0 && regularFileMode(m_file) != modeBefore)
            ::chmod(QFile::encodeName(m_file).constData(), modeBefore);
        m_checked = after;
        m_lastWriteOk = true;
        m_lastError.clear();
        return true;
    }
    const QString reason = writeFailureReason(m_file);
    return failed(reason.isEmpty() ? QStringLiteral("the file could not be written") : reason);
}

bool SettingsStore::failed(const QString& reason)
{
    m_lastWriteOk = false;
    m_lastError = reason;
    if (m_notice && !m_noticeTold && m_callerReports == 0) {
        m_noticeTold = true;
        m_notice(location(), reason);
    }
    return false;
}

void SettingsStore::WriteSetting(const QString& section, const QString& key, const QString& value)
{
    commit([&](QSettings& settings) { settings.setValue(address(section, key), value); });
}

QString SettingsStore::ReadSetting(const SettingKey& setting, const QString& defaultValue) const
{
    return ReadSetting(setting.section, setting.key, defaultValue);
}

void SettingsStore::WriteSetting(const SettingKey& setting, const QString& value)
{
    WriteSetting(setting.section, setting.key, value);
}

bool SettingsStore::WriteSettings(const QList<std::pair<SettingKey, QString>>& values)
{
    if (values.isEmpty())
        return true;
    return commit([&](QSettings& settings) {
        for (const auto& [setting, value] : values)
            settings.setValue(address(setting.section, setting.key), value);
    });
}

bool SettingsStore::DeleteAllSettings()
{
    QString reason = deleteSettingsFile();
    // Whatever became of the store, no other file of it is left.
    QList<StoreFile> files = filesBesideStore(m_file);
    if (m_usersStore)
        files += userStateFiles();
    for (const StoreFile& file : std::as_const(files)) {
        const QString why = removeKeptFile(file);
        if (reason.isEmpty())
            reason = why;
    }
    if (!reason.isEmpty())
        return failed(reason);
    m_lastWriteOk = true;
    m_lastError.clear();
    return true;
}

QString SettingsStore::deleteSettingsFile()
{
    QSettings* settings = this->settings();
    if (!settings)
        return m_refusal;
    // Cleared through QSettings, under its lock, so that another program's
    // write in the meantime keeps its own keys and nothing of ours comes
    // back; a damaged file is emptied like any other, never set aside.
    const OwnerOnlyFiles privately;
    settings->sync();
    if (settings->allKeys().isEmpty()) {
        // Nothing to delete; an empty file left by an earlier run goes.
        removeWhenEmpty();
        return QString();
    }
    const FileVersion before = versionOf(m_file);
    settings->clear();
    settings->sync();
    const FileVersion after = versionOf(m_file);
    QString reason;
    if (!before.exists && !after.exists) {
        // Only keys that never reached the disk: gone, if the store could
        // have been written at all.
        reason = writeFailureReason(m_file);
    } else if (after == before) {
        reason = writeFailureReason(m_file);
        if (reason.isEmpty())
            reason = QStringLiteral("the file could not be written");
    }
    if (!reason.isEmpty())
        return reason;
    m_checked = after;
    removeWhenEmpty();
    return QString();
}

void SettingsStore::removeWhenEmpty()
{
    // An emptied store says nothing; leave no file behind. Under the lock
    // QSettings takes for its writes, so no other program's write comes in
    // between the look and the removal. A link to an empty file stays.
    struct stat st = {};
    const QByteArray path = QFile::encodeName(m_file);
    if (::lstat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != 0)
        return;
    QLockFile writers(writerLockFile(m_file));
    if (!writers.tryLock(static_cast<int>(kWriterLockWait.count())))
        return;
    if (::lstat(path.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0)
        ::unlink(path.constData());
}

bool SettingsStore::updateExclusively(const QString& name, const std::function<bool()>& update)
{
    {
        // The folder may not exist before the first write, which makes it.
        const OwnerOnlyFiles privately;
        QDir().mkpath(QFileInfo(m_file).absolutePath());
    }
    // A lock file that cannot be made: the update runs unlocked, and its
    // writes fail and say why.
    ExclusiveLock lock(updateLockFile(m_file, name), true);
    const ExclusiveLock::Attempt attempt = lock.take(kUpdateLockWait);
    m_updateLockTimedOut = attempt == ExclusiveLock::Attempt::Busy;
    const FileVersion before = versionOf(m_file);
    if (attempt == ExclusiveLock::Attempt::Held && before.exists && refusalOf(m_file).isEmpty()) {
        moveModificationTimeOn(m_file, before.modifiedNs);
        // The same bytes: no need to look at them for damage again.
        if (m_checked == before)
            m_checked = versionOf(m_file);
    }
    return update();
}

QString SettingsStore::location() const
{
    return m_file;
}

SettingsStore::FileProblem SettingsStore::fileProblem() const
{
    const QByteArray path = QFile::encodeName(m_file);
    struct stat st = {};
    if (::stat(path.constData(), &st) != 0)
        return FileProblem::None;
    if (!S_ISREG(st.st_mode))
        return FileProblem::NotRegularFile;
    return ::access(path.constData(), R_OK) == 0 ? FileProblem::None : FileProblem::Unreadable;
}

} // namespace kelvaro
