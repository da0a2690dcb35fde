// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/SettingsStore.h"

#include "core/Organisation.h"
#include "settings/FileReasons.h"
#include "settings/SettingsLayout.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTemporaryFile>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvaro {

namespace {

using Nanoseconds = std::chrono::nanoseconds;

// How long removing an emptied store waits for another program's write.
constexpr std::chrono::milliseconds kEmptyFileLockWait{2000};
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
    // The file QSettings uses for the organization in the user scope.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u'/' +
           QLatin1String(kOrganisation) + QStringLiteral(".conf");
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

bool parsesCleanly(const QByteArray& bytes)
{
    // A reader of its own, on a copy: QSettings shares one parse of a file
    // among all its readers in the program and parses a section only when it
    // is looked at, so no reader of the store itself can tell.
    QTemporaryFile copy;
    if (!copy.open() || copy.write(bytes) != bytes.size() || !copy.flush())
        return true;
    QSettings probe(copy.fileName(), QSettings::IniFormat);
    probe.allKeys();
    return probe.status() != QSettings::FormatError;
}

bool writeNewFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner))
        return false;
    if (file.write(bytes) == bytes.size() && file.flush())
        return true;
    file.remove();
    return false;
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

// An flock on a file of its own. The holder removes the file before it
// lets go, so no lock file is left behind; a program that got the lock on
// a file already removed tries again on the new one.
class ExclusiveLock
{
public:
    explicit ExclusiveLock(const QString& path) : m_path(QFile::encodeName(path))
    {
        for (;;) {
            const int fd = ::open(m_path.constData(),
                                  O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
            if (fd < 0)
                return; // the update runs unlocked; its writes fail and say why
            int locked;
            do
                locked = ::flock(fd, LOCK_EX);
            while (locked != 0 && errno == EINTR);
            struct stat held = {};
            struct stat named = {};
            if (locked != 0 || ::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
                ::close(fd);
                return;
            }
            if (::lstat(m_path.constData(), &named) == 0 && named.st_dev == held.st_dev &&
                named.st_ino == held.st_ino) {
                m_fd = fd;
                return;
            }
            ::close(fd);
        }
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

    bool held() const { return m_fd >= 0; }

private:
    QByteArray m_path;
    int m_fd = -1;
};

} // namespace

SettingsStore::SettingsStore() : SettingsStore(userStoreFile()) {}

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

void SettingsStore::keepDamagedFile()
{
    // Qt rewrites a file it could not parse, or read as UTF-8, on the next
    // write, dropping what it did not understand. Keep the original beside
    // it first. Each version of the file is looked at once.
    const FileVersion now = versionOf(m_file);
    if (!now.exists || now == m_checked)
        return;
    m_checked = now;
    const std::optional<QByteArray> bytes = readRegularFile(m_file);
    if (!bytes || (isUtf8(*bytes) && parsesCleanly(*bytes)))
        return;
    const QString stamped =
        m_file + QStringLiteral(".damaged-") +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    // Another damaged version kept in the same second gets a name of its own.
    for (int n = 0; n < kDamagedNames; ++n) {
        const QString copy = n == 0 ? stamped : stamped + u'-' + QString::number(n);
        if (writeNewFile(copy, *bytes) || readRegularFile(copy) == bytes) {
            m_keptDamaged = copy;
            return;
        }
        if (!QFileInfo::exists(copy))
            return; // it cannot be written at all
    }
}

bool SettingsStore::commit(const std::function<void(QSettings&)>& change)
{
    QSettings* settings = this->settings();
    if (!settings)
        return failed(m_refusal);
    keepDamagedFile();
    const FileVersion before = versionOf(m_file);
    change(*settings);
    settings->sync();
    // QSettings' status keeps its first error for good, so it cannot say
    // whether this write failed. A write that reached the disk put a new
    // file in place of the old one.
    const FileVersion after = versionOf(m_file);
    if (after.exists && after != before) {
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
    QSettings* settings = this->settings();
    if (!settings)
        return failed(m_refusal);
    settings->sync();
    if (settings->allKeys().isEmpty()) {
        // Nothing to delete; an empty file left by an earlier run goes.
        removeWhenEmpty();
        m_lastWriteOk = true;
        m_lastError.clear();
        return true;
    }
    keepDamagedFile();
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
        return failed(reason);
    m_checked = after;
    removeWhenEmpty();
    m_lastWriteOk = true;
    m_lastError.clear();
    return true;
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
    QLockFile writers(m_file + QStringLiteral(".lock"));
    if (!writers.tryLock(static_cast<int>(kEmptyFileLockWait.count())))
        return;
    if (::lstat(path.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0)
        ::unlink(path.constData());
}

bool SettingsStore::updateExclusively(const QString& name, const std::function<bool()>& update)
{
    // The folder may not exist before the first write, which makes it.
    QDir().mkpath(QFileInfo(m_file).absolutePath());
    const ExclusiveLock lock(m_file + u'.' + name + QStringLiteral(".lock"));
    const FileVersion before = versionOf(m_file);
    if (lock.held() && before.exists && refusalOf(m_file).isEmpty()) {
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
