// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace kelvaro {

class SettingsStore;
struct SharedState;

// Clears the call settings of the shared state and reads them again from
// the store, each with this reader's default: port "1", line kind "0", no
// outside-line prefix, "False" for the "#", no additional commands, wait
// times "99". Uses LoopIndex as its counter. Throws CodedError(6) when a
// stored port or wait time lies outside the 16-bit range.
void LoadCallSettings(const SettingsStore& store, SharedState& state);

// Dial prefix for dialling the message centre, by stored line kind; an
// unknown kind gives "".
QString dialStepPrefix(const QString& lineKind);
// Dial prefix of every command after the centre's number, by line kind.
QString connectStepPrefix(const QString& lineKind);

} // namespace kelvaro
