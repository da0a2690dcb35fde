// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMap>
#include <QString>
#include <array>
#include <functional>
#include <optional>

namespace kelvaro {

class SettingsStore;
struct SettingKey;
struct SharedState;

// The stored texts a send request checks and a send call loads, taken
// from the store at one moment, as they are stored: a missing key is
// nothing, so each reader keeps its own default (the send request reads a
// missing port as "9", the call as "1"). The host fills it: tonsend from
// the store when the request is made and again when the call starts,
// kelvaro-send from the store with this run's options on top.
struct CallSettings
{
    std::optional<QString> centrePosition;
    std::optional<QString> portNumber;
    std::optional<QString> lineKind;
    std::optional<QString> outsideNumber;
    std::optional<QString> sharpPlus;
    std::array<std::optional<QString>, 2> additionalCommands; // "AT0", "AT1"
    std::array<std::optional<QString>, 5> waitTimes;          // waits 1 to 5
    // The devices stored for COM1 to COM8, and for the port the store
    // names when it is another; an empty or missing entry means the
    // default device.
    QMap<int, QString> portDevices;

    // The device behind COMn (settings/PortDevice.h's rule).
    QString portDevice(int comNumber) const;
};

// A reader of one stored text; nothing for a missing key.
using SettingReader = std::function<std::optional<QString>(const SettingKey& key)>;

// Every text of CallSettings through the reader.
CallSettings readCallSettings(const SettingReader& read);
// ... from the store as it is now.
CallSettings readCallSettings(const SettingsStore& store);

// Where a call takes its settings from at its start: a fresh snapshot for
// each call.
using CallSettingsSource = std::function<CallSettings()>;

// The port a call opens from the stored text, a missing one being "1";
// nothing when the text does not convert (the call itself fails on it).
std::optional<qint16> callPortNumber(const std::optional<QString>& stored);

// Clears the call settings of the shared state and loads them from the
// snapshot, each with this reader's default: port "1", line kind "0", no
// outside-line prefix, "False" for the "#", no additional commands, wait
// times "99". Uses LoopIndex as its counter. Throws CodedError(6) when a
// port or wait time lies outside the 16-bit range.
void LoadCallSettings(const CallSettings& settings, SharedState& state);

// Dial prefix for dialling the message centre, by stored line kind; an
// unknown kind gives "".
QString dialStepPrefix(const QString& lineKind);
// Dial prefix of every command after the centre's number, by line kind.
QString connectStepPrefix(const QString& lineKind);

} // namespace kelvaro
