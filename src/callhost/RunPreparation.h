// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "call/CallSettings.h"
#include "settings/SettingsLayout.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

namespace kelvaro {

class SettingsStore;
struct RunOptions;
struct SendOutcome;

// What a headless run does with the settings store before its send
// request: the first-run values (a real run only), --save, and the
// snapshot that the request and the call read. This run's options are put
// on top of the store in the snapshot only: the store is never written for
// them, and a dry run writes nothing at all.
class RunPreparation
{
public:
    RunPreparation(SettingsStore& store, const RunOptions& options);

    // The store can be used, was prepared and got the --save settings;
    // otherwise the outcome is finished with the reason and false returned.
    bool prepareStore(SendOutcome& outcome);

    // The store as it is now, with what a dry run would have written and
    // this run's options on top.
    CallSettings snapshot() const;
    // The devices of the run, in the order given: --device, else the
    // device of the port the snapshot names followed by the other devices
    // of the stored modem pool (its first is the port's device when it was
    // stored; the settings dialog may have chosen another since).
    QStringList devices(const CallSettings& snapshot) const;
    // ... of a snapshot taken now.
    QStringList devices() const;

private:
    // Built once after the store is prepared: the snapshot and the
    // devices read the same.
    const QList<std::pair<SettingKey, QString>>& overlay() const;
    bool saveOptions(SendOutcome& outcome);
    std::optional<QString> readWithOverlay(const QList<std::pair<SettingKey, QString>>& overlay,
                                           const SettingKey& key) const;

    SettingsStore& m_store;
    const RunOptions& m_options;
    mutable std::optional<QList<std::pair<SettingKey, QString>>> m_overlay;
};

} // namespace kelvaro
