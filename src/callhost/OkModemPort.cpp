// SPDX-License-Identifier: GPL-3.0-or-later
#include "callhost/OkModemPort.h"

#include "call/PortErrorCodes.h"
#include "call/VirtualClock.h"
#include "core/CodedError.h"

namespace kelvaro {

namespace {

const QString kReply = QStringLiteral("\r\nOK\r\n");

} // namespace

OkModemPort::OkModemPort(VirtualClock& clock) : m_clock(clock) {}

void OkModemPort::setCommPort(qint16 number)
{
    // The real port refuses these too; the call then shows its box.
    if (number < 1)
        throw CodedError(kPortInvalid, "no such port");
}

void OkModemPort::setSettings(const QString&) {}

void OkModemPort::open()
{
    m_open = true;
    m_pending.clear();
}

void OkModemPort::close()
{
    m_open = false;
}

void OkModemPort::discardInput()
{
    m_pending.clear();
}

void OkModemPort::write(const QString& text)
{
    for (const QChar c : text) {
        if (c != u'\r')
            continue;
        // Due at the same virtual moment: the next yield hands it over
        // without moving the time on.
        m_clock.after(0, [this] {
            if (m_open)
                m_pending += kReply;
        });
    }
}

QString OkModemPort::readAll()
{
    return std::exchange(m_pending, QString());
}

} // namespace kelvaro
