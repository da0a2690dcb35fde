// SPDX-License-Identifier: GPL-3.0-or-later
#include "modemsim/TrafficLog.h"

#include <QDateTime>
#include <chrono>

namespace kelvaro::modemsim {

bool TrafficLog::open(const QString& path, QString* error)
{
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        *error = QStringLiteral("cannot open log %1: %2").arg(path, m_file.errorString());
        return false;
    }
    return true;
}

QString TrafficLog::visible(const QByteArray& bytes)
{
    QString text;
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b == '\r')
            text += QStringLiteral("<CR>");
        else if (b == '\n')
            text += QStringLiteral("<LF>");
        else if (b < 0x20 || b >= 0x7f)
            text += QStringLiteral("<%1>").arg(b, 2, 16, QChar(u'0'));
        else
            text += QChar(b);
    }
    return text;
}

void TrafficLog::received(const QByteArray& line)
{
    write(QStringLiteral("<- ") + visible(line));
}

void TrafficLog::sent(const QByteArray& bytes)
{
    write(QStringLiteral("-> ") + visible(bytes));
}

void TrafficLog::note(const QString& text)
{
    write(QStringLiteral("-- ") + text);
}

void TrafficLog::write(const QString& text)
{
    if (!m_file.isOpen())
        return;
    // Microseconds, so reaction times of a sender can be read off the log.
    using namespace std::chrono;
    const auto us = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    const QString stamp = QDateTime::fromMSecsSinceEpoch(us / 1000).toString(Qt::ISODateWithMs) +
                          QStringLiteral("%1").arg(us % 1000, 3, 10, QChar(u'0'));
    m_file.write((stamp + u' ' + text + u'\n').toUtf8());
    m_file.flush();
}

} // namespace kelvaro::modemsim
