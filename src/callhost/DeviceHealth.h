// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QMap>
#include <QString>
#include <optional>

namespace kelvaro {

// Which devices of the modem pool rest, until when and why: a small JSON
// file of the user's (settings/StateFiles.h), shared by every kelvaro-send
// of that user. It is replaced whole, in one write, while a lock file of
// its own is held, so two senders that finish at once both keep what they
// learnt. Both files are the user's alone (0600), whatever the umask.
class DeviceHealth
{
public:
    struct Rest
    {
        QDateTime until; // UTC
        QString reason;  // "no answer to AT", ...
        bool operator==(const Rest&) const = default;
    };

    // The user's state file, or another (tests).
    DeviceHealth();
    explicit DeviceHealth(QString file);

    // The devices that rest at `now`; nothing when the file is missing or
    // cannot be read.
    QMap<QString, Rest> resting(const QDateTime& now) const;
    // Under the lock: the device rests as given, or no longer (nothing);
    // rests that are over are dropped. False, with lastError(), when the
    // file could not be written.
    bool update(const QString& device, const std::optional<Rest>& rest, const QDateTime& now);

    QString file() const { return m_file; }
    QString lastError() const { return m_error; }

private:
    bool write(const QMap<QString, Rest>& rests);

    QString m_file;
    QString m_error;
};

} // namespace kelvaro
