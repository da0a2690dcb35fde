// SPDX-License-Identifier: GPL-3.0-or-later
#include "call/PortError.h"

#include "call/PortErrorCodes.h"

namespace kelvaro {

namespace {

// Empty parts are left out with their separator: code 8106 with device "/dev/ttyS0" and no reason
// gives "the device went away: /dev/ttyS0".
std::string describe(int code, const QString& device, const QString& reason)
{
    QString text = QString::fromLatin1(portErrorMeaning(code));
    for (const QString& part : {device, reason})
        if (!part.isEmpty())
            text += QStringLiteral(": ") + part;
    return text.toStdString();
}

} // namespace

// The hint stays out of the base class's text and is reached only through hint().
PortError::PortError(int code, const QString& device, const QString& reason, const QString& hint)
    : CodedError(code, describe(code, device, reason)), m_device(device), m_reason(reason),
      m_hint(hint)
{
}

QString PortError::detailLine() const
{
    // A reason without a device is dropped here, though describe() keeps it.
    if (m_device.isEmpty())
        return QString();
    if (m_reason.isEmpty())
        return m_device;
    return m_device + QStringLiteral(": ") + m_reason;
}

} // namespace kelvaro
