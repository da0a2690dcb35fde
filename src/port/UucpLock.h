// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace kelvaro {

// What a UUCP lock file (LCK..ttyS0) says of its holder.
struct UucpLockInfo
{
    QString path;
    qint64 pid = 0;  // 0: the file names no process (empty or not a number)
    QString program; // its second line, as QLockFile writes it; "" when not given
    uint owner = 0;  // the user who left the file
    // The process runs (also another user's), or the file is a few seconds
    // old and names nobody yet: it may be still being written.
    bool alive = false;
};

// The lock files legacy programs (minicom, QSerialPort, uucp) read and
// write. Advisory only: a lock of a dead process is passed over even when
// it cannot be removed (another user's, in a sticky folder); flock() on the
// device is what keeps two senders apart.
class UucpLock
{
public:
    // /run/lock and /var/lock, once when one is the other, where they exist.
    static QStringList defaultFolders();
    // "LCK..ttyUSB0" for /dev/ttyUSB0, "LCK..pts_3" for /dev/pts/3.
    static QString fileNameFor(const QString& devicePath);
    // The lock file names for a device in each folder: its real name, and
    // the name it was given when that is a link of another name.
    static QStringList lockPathsFor(const QString& device, const QStringList& folders);
    // What the file says, or nothing when there is no such file.
    static std::optional<UucpLockInfo> read(const QString& path);

    explicit UucpLock(QStringList folders = defaultFolders());
    ~UucpLock();
    UucpLock(const UucpLock&) = delete;
    UucpLock& operator=(const UucpLock&) = delete;

    // Looks in these folders from the next acquire() on; a lock file of
    // ours stays ours until release().
    void setFolders(QStringList folders);

    enum class Outcome {
        Taken,      // our lock file is written
        NotWritten, // no live holder, but no folder takes ours (or a stale one stays)
        Held,       // a live process holds it: holder()
    };
    // Looks at every lock file of the device. A live holder is honoured; a
    // stale lock is removed where this user may and passed over otherwise;
    // ours is written in the first folder that takes it.
    Outcome acquire(const QString& device);
    // Removes our lock file, if it still names this process.
    void release();

    const UucpLockInfo& holder() const { return m_holder; }
    // Stale lock files seen by the last acquire(), and whether each went.
    struct PassedOver
    {
        UucpLockInfo lock;
        bool removed = false;
    };
    const QList<PassedOver>& passedOver() const { return m_passedOver; }
    void forgetPassedOver() { m_passedOver.clear(); }
    QString ownPath() const { return m_own; }

private:
    bool writeOwn(const QString& path);

    QStringList m_folders;
    QString m_own;
    UucpLockInfo m_holder;
    QList<PassedOver> m_passedOver;
};

} // namespace kelvaro
