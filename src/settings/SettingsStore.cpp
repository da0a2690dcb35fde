// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/SettingsStore.h"

#include "settings/SettingsLayout.h"

#include <QDateTime>
#include <QFile>
#include <QSettings>

namespace kelvaro {

namespace {

QString address(const QString& section, const QString& key)
{
    return section + u'/' + key;
}

} // namespace

SettingsStore::SettingsStore()
    : m_settings(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                             QString::fromLatin1(kOrganization)))
{
    m_settings->setFallbacksEnabled(false);
}

SettingsStore::SettingsStore(const QString& iniFile)
    : m_settings(std::make_unique<QSettings>(iniFile, QSettings::IniFormat))
{
    m_settings->setFallbacksEnabled(false);
}

SettingsStore::~SettingsStore() = default;

QString SettingsStore::ReadSetting(const QString& section, const QString& key,
                                   const QString& defaultValue) const
{
    // sync() re-reads the file when another program changed it. With no
    // pending change of ours it never writes, so a read cannot replace a
    // damaged or unreadable file.
    m_settings->sync();
    const QVariant value = m_settings->value(address(section, key));
    if (!value.isValid())
        return defaultValue;
    // A hand-edited INI line with an unquoted comma reads as a list.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(u',');
    return value.toString();
}

void SettingsStore::keepDamagedFile()
{
    // Qt rewrites a file it could not parse on the next write, dropping what
    // it did not understand. Keep the original beside it first.
#ifndef Q_OS_WIN
    const QString file = m_settings->fileName();
    if (!QFile::exists(file))
        return;
    // A fresh reader: the status of ours keeps its first error for good, and
    // Qt parses a section only when it is looked at.
    QSettings probe(file, QSettings::IniFormat);
    probe.allKeys();
    if (probe.status() != QSettings::FormatError)
        return;
    const QString copy = file + QStringLiteral(".damaged-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    if (QFile::exists(copy) || QFile::copy(file, copy))
        m_keptDamaged = copy;
#endif
}

void SettingsStore::WriteSetting(const QString& section, const QString& key, const QString& value)
{
    keepDamagedFile();
    m_settings->setValue(address(section, key), value);
    m_settings->sync();
    m_lastWriteOk = m_settings->status() == QSettings::NoError;
}

QString SettingsStore::ReadSetting(const SettingKey& setting, const QString& defaultValue) const
{
    return ReadSetting(setting.section, setting.key, defaultValue);
}

void SettingsStore::WriteSetting(const SettingKey& setting, const QString& value)
{
    WriteSetting(setting.section, setting.key, value);
}

bool SettingsStore::DeleteAllSettings()
{
    keepDamagedFile();
    m_settings->clear();
    m_settings->sync();
    m_lastWriteOk = m_settings->status() == QSettings::NoError;
    return m_lastWriteOk;
}

QString SettingsStore::location() const
{
    return m_settings->fileName();
}

} // namespace kelvaro
