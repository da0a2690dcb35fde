// SPDX-License-Identifier: GPL-3.0-or-later
#include "callhost/DeviceHealth.h"

#include "settings/StateFiles.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvaro {

namespace {

using std::chrono::milliseconds;

// Another sender holds the lock for the few microseconds of its update;
// one that was stopped with it must not stop this one for good.
constexpr milliseconds kLockWait{2000};
// With a wait of 2000 ms and 20 ms between tries, a lock that stays held is tried about 100 times
// before the constructor gives up.
constexpr milliseconds kLockRetry{20};

const QString kResting = QStringLiteral("resting");
const QString kDevice = QStringLiteral("device");
const QString kUntil = QStringLiteral("until");
const QString kReason = QStringLiteral("reason");

// Qt's JSON conversions give empty values where the type does not fit, so damaged content ends as
// an empty map, the same as a missing file.
QMap<QString, DeviceHealth::Rest> readFile(const QString& path)
{
    QMap<QString, DeviceHealth::Rest> rests;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return rests;
    const QJsonArray list =
        QJsonDocument::fromJson(file.readAll()).object().value(kResting).toArray();
    for (const QJsonValue& value : list) {
        const QJsonObject entry = value.toObject();
        const QString device = entry.value(kDevice).toString();
        const QDateTime until =
            QDateTime::fromString(entry.value(kUntil).toString(), Qt::ISODateWithMs);
        // An entry without a device name or a readable time is skipped on its own and the rest are
        // kept. If a device is listed twice, the later entry replaces the earlier one.
        if (!device.isEmpty() && until.isValid())
            rests.insert(device, {until.toUTC(), entry.value(kReason).toString()});
    }
    return rests;
}

// An flock on the lock file for as long as it lives.
class StateLock
{
public:
    // The constructor either ends with the lock held or leaves m_fd at -1 with m_error set;
    // callers have to ask held() before they touch the state file.
    explicit StateLock(const QString& path)
    {
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd < 0) {
            m_error = qt_error_string(errno);
            return;
        }
        ::fchmod(m_fd, 0600);
        const QDeadlineTimer deadline(kLockWait, Qt::PreciseTimer);
        // LOCK_NB makes flock return at once with EWOULDBLOCK. A blocking flock would keep the
        // thread out of the event loop and know no time limit.
        while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            // Only a lock held elsewhere is worth another try; a different error ends the loop at
            // once.
            if (errno != EWOULDBLOCK || deadline.hasExpired()) {
                m_error = errno == EWOULDBLOCK
                              ? QStringLiteral("its lock is held by another program")
                              : qt_error_string(errno);
                ::close(m_fd);
                // Marks the lock as not held and keeps the destructor from closing the descriptor
                // a second time.
                m_fd = -1;
                return;
            }
            // Let the event loop run (a signal still gets through) until
            // the next try.
            QEventLoop loop;
            QTimer::singleShot(kLockRetry, Qt::PreciseTimer, &loop, &QEventLoop::quit);
            loop.exec();
        }
    }
    ~StateLock()
    {
        if (m_fd >= 0)
            ::close(m_fd); // and with it the flock
    }
    // A copy would close the same descriptor twice, and the first close would drop the lock under
    // the other object.
    StateLock(const StateLock&) = delete;
    StateLock& operator=(const StateLock&) = delete;
    bool held() const { return m_fd >= 0; }
    QString error() const { return m_error; }

private:
    int m_fd = -1;
    QString m_error;
};

} // namespace

DeviceHealth::DeviceHealth() : DeviceHealth(modemPoolStateFile()) {}

DeviceHealth::DeviceHealth(QString file) : m_file(std::move(file)) {}

QMap<QString, DeviceHealth::Rest> DeviceHealth::resting(const QDateTime& now) const
{
    QMap<QString, Rest> rests = readFile(m_file);
    // A rest ends at its very time: one until 10:00:00.000 no longer counts when now is
    // 10:00:00.000.
    rests.removeIf([&now](const auto& entry) { return entry.value().until <= now; });
    return rests;
}

bool DeviceHealth::update(const QString& device, const std::optional<Rest>& rest,
                          const QDateTime& now)
{
    m_error.clear();
    const QString folder = QFileInfo(m_file).absolutePath();
    if (!QDir().mkpath(folder)) {
        m_error = QStringLiteral("%1: cannot make the folder").arg(folder);
        return false;
    }
    // Held until the function returns, so reading, changing and writing form one step for other
    // senders that take the same lock.
    StateLock lock(stateLockFile(m_file));
    if (!lock.held()) {
        m_error = m_file + QStringLiteral(": ") + lock.error();
        return false;
    }
    // Read only once the lock is held; an earlier reading could miss another sender's change, and
    // write() would then undo it.
    QMap<QString, Rest> rests = resting(now);
    // Since resting() has already dropped what is over, a device whose rest has run out counts as
    // unknown. If it now works, the file is left alone and the old entry stays until some later
    // write drops it.
    const bool known = rests.contains(device);
    if (rest)
        rests.insert(device, {rest->until.toUTC(), rest->reason});
    else
        rests.remove(device);
    // A device that works and did not rest needs no write at all.
    if (!rest && !known)
        return true;
    return write(rests);
}

bool DeviceHealth::write(const QMap<QString, Rest>& rests)
{
    QJsonArray list;
    for (auto it = rests.cbegin(); it != rests.cend(); ++it)
        list.append(QJsonObject{{kDevice, it.key()},
                                {kUntil, it.value().until.toString(Qt::ISODateWithMs)},
                                {kReason, it.value().reason}});
    const QByteArray bytes = QJsonDocument(QJsonObject{{kResting, list}}).toJson();

    // A new file beside it, renamed over it: a reader sees the old state or
    // the new one, never half of one.
    QByteArray temporary = QFile::encodeName(m_file) + ".XXXXXX";
    // mkostemp replaces the X's in the buffer itself, so from here on temporary holds the real
    // name that rename and unlink need. Being in the same folder, the file can be renamed without
    // crossing file systems.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    const auto failed = [this](const QString& reason) {
        m_error = m_file + QStringLiteral(": ") + reason;
        return false;
    };
    if (fd < 0)
        return failed(qt_error_string(errno));
    ::fchmod(fd, 0600);
    const ssize_t written = ::write(fd, bytes.constData(), static_cast<size_t>(bytes.size()));
    const int writeError = errno;
    // Synced before the rename, so that after a crash the final name does not stand for data that
    // never reached the disk.
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    // The conditions are tested in this order: rename runs only after a complete, synced write. In
    // each failing case the old state file stays in place and the temporary one is removed.
    if (written != bytes.size() || !synced ||
        ::rename(temporary.constData(), QFile::encodeName(m_file).constData()) != 0) {
        const int error = written < 0 ? writeError : errno;
        ::unlink(temporary.constData());
        return failed(written == bytes.size() ? qt_error_string(error)
                                              : QStringLiteral("a short write"));
    }
    return true;
}

} // namespace kelvaro
