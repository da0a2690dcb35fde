// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QSettings;

namespace kelvaro {

struct SettingKey;

// The per-user store that tonsend and setpurge share: text values addressed
// by section and key under the organisation (kOrganisation): the INI file
// $XDG_CONFIG_HOME/Pirouna.conf (normally ~/.config/Pirouna.conf).
//
// Both programs may run at once, so every read first picks up what the
// other one wrote, and every write reaches the disk before it returns.
// A store path that is not a regular file (a FIFO, a device, a socket, a
// folder) is never opened: reads give their defaults and writes fail.
// The store holds the recent destination numbers: its files are created
// and rewritten for the user alone (0600, or the stricter mode a file has).
class SettingsStore
{
public:
    // What a reader passes as default when it must tell a missing key apart.
    static constexpr const char* kMissing = "Nothing";

    // The store of the current user.
    SettingsStore();
    // A store kept in the given INI file (tests and tools).
    explicit SettingsStore(const QString& iniFile);
    ~SettingsStore();

    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // The stored value, or defaultValue when the section or key is missing.
    // An empty stored value is returned as it is.
    QString ReadSetting(const QString& section, const QString& key,
                        const QString& defaultValue) const;
    void WriteSetting(const QString& section, const QString& key, const QString& value);
    // The same for a key of the store's layout (settings/SettingsLayout.h).
    QString ReadSetting(const SettingKey& setting, const QString& defaultValue) const;
    // The stored value, or nothing when the key is missing: for a reader
    // that hands the text on to others with defaults of their own.
    std::optional<QString> storedSetting(const SettingKey& setting) const;
    void WriteSetting(const SettingKey& setting, const QString& value);
    // Several keys in one write: the file is replaced once and synced once.
    // False when the store could not be written.
    bool WriteSettings(const QList<std::pair<SettingKey, QString>>& values);
    // Removes every section and key of the store, then every other file
    // kept for it (settings/StoreFiles.h): its lock files, the copies set
    // aside as damaged and, for the user's store, the user's state files.
    // Nothing is set aside. Returns false when something could not be
    // removed; lastWriteError() says why.
    bool DeleteAllSettings();

    // How long updateExclusively() waits for another program's update.
    static constexpr std::chrono::milliseconds kUpdateLockWait{2000};

    // Runs update(), a read-modify-write of this store, while no other
    // program runs an update of the same name on the same store (an flock on
    // "<store>.<name>.lock" beside it), and makes sure its reads see the
    // other program's last update. The lock is tried again from a precise
    // timer, with the event loop running so a window stays painted; when
    // another program still holds it after kUpdateLockWait (a program
    // stopped in its update), update() runs without it and
    // lastUpdateLockTimedOut() says so. Returns what update() returns.
    bool updateExclusively(const QString& name, const std::function<bool()>& update);
    // True when the last updateExclusively() ran without its lock because
    // another program held the lock for the whole wait.
    bool lastUpdateLockTimedOut() const { return m_updateLockTimedOut; }

    // Where the store lives, for messages and the README's demo.
    QString location() const;
    // Why the store's file cannot be used at all, for a program that must
    // not go on with the readers' defaults: None also when there is no file
    // yet (a first run).
    enum class FileProblem { None, NotRegularFile, Unreadable };
    FileProblem fileProblem() const;
    // False when the last write or delete did not reach the disk.
    bool lastWriteOk() const { return m_lastWriteOk; }
    // The system's reason for the last failed write or delete.
    QString lastWriteError() const { return m_lastError; }
    // Where the last file that could not be parsed, or was not UTF-8, was
    // set aside; empty when none was. A file is set aside the first time it
    // is looked at, and nothing of it is read: the store starts again from
    // nothing, as a new store does.
    QString keptDamagedFile() const { return m_keptDamaged; }
    // Told each time a damaged file is set aside, with the copy's path.
    using SetAsideNotice = std::function<void(const QString& copy)>;
    void setSetAsideNotice(SetAsideNotice notice) { m_setAsideNotice = std::move(notice); }

    // Told once, at the first write or delete of this store that fails,
    // with the store's location and the reason. Later failures only show in
    // lastWriteOk().
    using WriteFailureNotice = std::function<void(const QString& path, const QString& reason)>;
    void setWriteFailureNotice(WriteFailureNotice notice) { m_notice = std::move(notice); }

    // While one of these lives, failed writes of the store are reported by
    // the code that made them, so the notice is not told for them.
    class CallerReportsFailures
    {
    public:
        explicit CallerReportsFailures(SettingsStore& store) : m_store(store)
        {
            ++m_store.m_callerReports;
        }
        ~CallerReportsFailures() { --m_store.m_callerReports; }
        CallerReportsFailures(const CallerReportsFailures&) = delete;
        CallerReportsFailures& operator=(const CallerReportsFailures&) = delete;

    private:
        SettingsStore& m_store;
    };

    // One version of the store's file on disk, to tell whether it changed.
    struct FileVersion
    {
        bool exists = false;
        quint64 device = 0;
        quint64 inode = 0;
        qint64 size = 0;
        qint64 modifiedNs = 0;
        bool operator==(const FileVersion&) const = default;
    };

private:
    QSettings* settings() const;
    bool commit(const std::function<void(QSettings&)>& change);
    bool failed(const QString& reason);
    void setAsideIfDamaged() const;
    QString deleteSettingsFile();
    void removeWhenEmpty();

    QString m_file;
    bool m_usersStore = false; // the current user's, not one in a given file
    mutable std::unique_ptr<QSettings> m_settings;
    mutable QString m_refusal;
    // The version last looked at for damage, or written.
    mutable FileVersion m_checked;
    mutable QString m_keptDamaged;
    SetAsideNotice m_setAsideNotice;
    bool m_updateLockTimedOut = false;
    bool m_lastWriteOk = true;
    QString m_lastError;
    WriteFailureNotice m_notice;
    bool m_noticeTold = false;
    int m_callerReports = 0;
};

} // namespace kelvaro
