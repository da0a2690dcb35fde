// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/CodedError.h"

#include <QString>

namespace kelvaro {

// A failure of the modem port: its code, the device that was tried and the
// system's reason, so a box can say "/dev/ttyS0: Permission denied"
// beside the number. A port that has no device for the chosen COM number
// leaves both empty. A hint says what would let the user in, as a line of
// its own ("members of group dialout may open it: ...").
class PortError : public CodedError
{
public:
    PortError(int code, const QString& device, const QString& reason,
              const QString& hint = QString());

    const QString& device() const { return m_device; }
    const QString& reason() const { return m_reason; }
    const QString& hint() const { return m_hint; }
    // "device: reason", or "" when no device was tried.
    QString detailLine() const;

private:
    QString m_device;
    QString m_reason;
    QString m_hint;
};

} // namespace kelvaro
