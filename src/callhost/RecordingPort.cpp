// SPDX-License-Identifier: GPL-3.0-or-later
#include "callhost/RecordingPort.h"

namespace kelvaro {

RecordingPort::RecordingPort(ModemPort& inner, std::function<qint64()> elapsedMs)
    : m_inner(inner), m_elapsedMs(std::move(elapsedMs))
{
}

void RecordingPort::write(const QString& text)
{
    const qint64 at = m_elapsedMs();
    // Kept before it goes out: a write that fails still tried this line.
    for (const QChar c : text) {
        if (c == u'\r')
            m_lines.append({at, std::exchange(m_partial, QString()), QString()});
        else
            m_partial += c;
    }
    m_inner.write(text);
}

QString RecordingPort::readAll()
{
    const QString text = m_inner.readAll();
    if (!m_lines.isEmpty())
        m_lines.last().reply += text;
    return text;
}

} // namespace kelvaro
