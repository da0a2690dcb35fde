// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <utility>

namespace kelvaro {

class SettingsStore;
struct SettingKey;

// The start-up pass over the store that every sender runs before its first
// call: writes the first-run value of each missing key and turns the older
// forms of the line kind ("T", "P") and of the "#" option ("0", "1") into
// the present ones. A key that holds "Nothing" counts as missing; no other
// stored value is overwritten, empty ones included.
void prepareFirstRunSettings(SettingsStore& store);

// The writes that pass would make, without making them: what a run that
// writes nothing (kelvaro-send's dry run) reads on top of the store.
QList<std::pair<SettingKey, QString>> firstRunWrites(const SettingsStore& store);

} // namespace kelvaro
