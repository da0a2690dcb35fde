// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <memory>

class QSettings;

namespace kelvaro {

struct SettingKey;

// The per-user store that tonsend and setpurge share: text values addressed
// by section and key under the organization "Pirouna". On Linux this is the
// INI file $XDG_CONFIG_HOME/Pirouna.conf, on Windows HKCU\Software\Pirouna.
//
// Both programs may run at once, so every read first picks up what the
// other one wrote, and every write reaches the disk before it returns.
class SettingsStore
{
public:
    static constexpr const char* kOrganization = "Pirouna";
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
    void WriteSetting(const SettingKey& setting, const QString& value);
    // Removes every section and key of the store. Returns false when the
    // store could not be written; the only caller ignores that.
    bool DeleteAllSettings();

    // Where the store lives, for messages and the README's demo.
    QString location() const;
    // False when the last write or delete did not reach the disk.
    bool lastWriteOk() const { return m_lastWriteOk; }
    // Where a file that could not be parsed was copied before it was
    // rewritten; empty when none was.
    QString keptDamagedFile() const { return m_keptDamaged; }

private:
    void keepDamagedFile();

    std::unique_ptr<QSettings> m_settings;
    QString m_keptDamaged;
    bool m_lastWriteOk = true;
};

} // namespace kelvaro
