// SPDX-License-Identifier: GPL-3.0-or-later
#include "callhost/RunPreparation.h"

#include "callhost/ExitStatus.h"
#include "callhost/OptionSettings.h"
#include "callhost/RunOptions.h"
#include "callhost/SendOutcome.h"
#include "settings/FirstRunSettings.h"
#include "settings/PortDevice.h"
#include "settings/SettingsLayout.h"
#include "settings/SettingsStore.h"

#include <algorithm>

namespace kelvaro {

namespace {

using SettingWrites = QList<std::pair<SettingKey, QString>>;

// Prepares the settings store for a run and gives the settings and devices that run uses.
// prepareStore() comes first: it checks the file, writes the first-run values and saves the
// options if asked, and fills the outcome when it returns false. The readers then lay the run's
// own writes over the store without changing it. That overlay is built on first use and shared by
// snapshot() and devices().
const QString kStoreUnusable = QStringLiteral("store-unusable");

} // namespace

RunPreparation::RunPreparation(SettingsStore& store, const RunOptions& options)
    : m_store(store), m_options(options)
{
}

bool RunPreparation::prepareStore(SendOutcome& outcome)
{
    // The overlay is worked out from the store's values, which the steps below may change, so it
    // has to be built anew afterwards.
    m_overlay.reset();
    const QString path = m_store.location();
    switch (m_store.fileProblem()) {
    case SettingsStore::FileProblem::None:
        break;
    case SettingsStore::FileProblem::NotRegularFile:
        outcome.finish(exitstatus::kConfig, kStoreUnusable,
                       QStringLiteral("the settings store is not a regular file: ") + path);
        return false;
    case SettingsStore::FileProblem::Unreadable:
        outcome.finish(exitstatus::kConfig, kStoreUnusable,
                       QStringLiteral("the settings store cannot be read: ") + path);
        return false;
    }

    // A dry run writes nothing; its snapshot reads the first-run values.
    if (!m_options.dryRun) {
        prepareFirstRunSettings(m_store);
        if (!m_store.lastWriteOk()) {
            outcome.finish(exitstatus::kConfig, kStoreUnusable,
                           QStringLiteral("the settings store cannot be written: ") + path);
            return false;
        }
    }
    return !m_options.save || saveOptions(outcome);
}

bool RunPreparation::saveOptions(SendOutcome& outcome)
{
    // The writes are gathered first and handed to the store in one call, so a refused device
    // leaves the store unchanged.
    SettingWrites writes;
    const SettingWriter write = [&](const SettingKey& key, const QString& value) {
        writes.append({key, value});
    };
    QString reason;
    const QString port = m_store.ReadSetting(settingKeys::portNumber, QStringLiteral("1"));
    if (writeOptionSettings(m_options, OptionTarget::Saved, port, write, &reason) ==
        OptionWrite::DeviceWithoutPort) {
        outcome.record.refusal = QStringLiteral("port");
        outcome.finish(exitstatus::kConfig, QStringLiteral("refused"), reason);
        return false;
    }
    if (!m_store.WriteSettings(writes)) {
        outcome.finish(exitstatus::kConfig, kStoreUnusable,
                       QStringLiteral("the settings store cannot be written: ") +
                           m_store.location());
        return false;
    }
    return true;
}

std::optional<QString> RunPreparation::readWithOverlay(const SettingWrites& overlay,
                                                       const SettingKey& key) const
{
    // The last write of a key counts, as it would in the store.
    const auto written = std::find_if(overlay.rbegin(), overlay.rend(),
                                      [&key](const auto& entry) { return entry.first == key; });
    // Searched from the back, so an option given for port 3 wins over a first-run port written
    // earlier in the list. A key that is not in the overlay falls through to the store.
    if (written != overlay.rend())
        return written->second;
    return m_store.storedSetting(key);
}

const SettingWrites& RunPreparation::overlay() const
{
    if (m_overlay)
        return *m_overlay;
    SettingWrites overlay;
    // The first-run values have to go in before the options, since later writes win. They also
    // have to be there before the port is read below.
    if (m_options.dryRun)
        overlay = firstRunWrites(m_store);
    // A device goes to the port given, or else to the one the store names.
    const QString port =
        readWithOverlay(overlay, settingKeys::portNumber).value_or(QStringLiteral("1"));
    // ThisRun is not refused for its port, so the result is not looked at and no reason is asked
    // for.
    writeOptionSettings(
        m_options, OptionTarget::ThisRun, port,
        [&overlay](const SettingKey& key, const QString& value) {
            overlay.append({key, value});
        },
        nullptr);
    m_overlay = std::move(overlay);
    return *m_overlay;
}

CallSettings RunPreparation::snapshot() const
{
    const SettingWrites& writes = overlay();
    return readCallSettings(
        [this, &writes](const SettingKey& key) { return readWithOverlay(writes, key); });
}

QStringList RunPreparation::devices() const
{
    return devices(snapshot());
}

QStringList RunPreparation::devices(const CallSettings& snapshot) const
{
    // Devices given for the run replace the stored pool entirely; they are not added to it.
    if (!m_options.devices.isEmpty())
        return m_options.devices;
    // A port that does not convert fails in the call itself; it has no device.
    const std::optional<qint16> port = callPortNumber(snapshot.portNumber);
    if (!port || *port < 1)
        return {};
    QStringList list{snapshot.portDevice(*port)};
    const QStringList stored =
        splitDeviceList(readWithOverlay(overlay(), settingKeys::modemPool).value_or(QString()));
    // Starts at 1 because the first stored entry is the device behind the port, and the port's
    // current device already stands there. With D behind the port and a stored list of A, B, C the
    // result is D, B, C; a name already in the list is skipped.
    for (qsizetype i = 1; i < stored.size(); ++i)
        if (!list.contains(stored[i]))
            list << stored[i];
    return list;
}

} // namespace kelvaro
