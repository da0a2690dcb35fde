// SPDX-License-Identifier: GPL-3.0-or-later
#include "modemsim/TrafficLog.h"

#include <QDateTime>

namespace kelvaro::modemsim {

namespace {

// A flood's bursts are cut short in the log; their size is what matters.
constexpr qsizetype kLoggedBytes = 64;

} // namespace

// Turns modem traffic into readable text and appends it to a log file. Received lines, sent bytes
// and notes each get a direction mark, then pass through write(), which adds the time and a
// newline. Nothing is logged until open() has succeeded.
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
        // Where char is signed, byte 0xE9 would be negative and print wrongly; unsigned, it
        // becomes <e9>.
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

QString TrafficLog::receivedText(const QByteArray& line)
{
    return QStringLiteral("<- ") + visible(line);
}

QString TrafficLog::sentText(const QByteArray& bytes)
{
    // The limit counts raw bytes, before escaping: 64 bytes are shown whole, 65 as the first 64
    // plus "(65 bytes)".
    if (bytes.size() <= kLoggedBytes)
        return QStringLiteral("-> ") + visible(bytes);
    return QStringLiteral("-> %1... (%2 bytes)")
        .arg(visible(bytes.left(kLoggedBytes)))
        .arg(bytes.size());
}

QString TrafficLog::noteText(const QString& text)
{
    return QStringLiteral("-- ") + text;
}

QString TrafficLog::stamped(Clock::time_point at, const QString& text)
{
    // Microseconds, so reaction times of a sender can be read off the log.
    using namespace std::chrono;
    const auto us = duration_cast<microseconds>(at.time_since_epoch()).count();
    // Qt's stamp stops at milliseconds, so the last three digits are appended: 5123007 us gives
    // 5123 ms, ending in .123, then a zero-padded 007.
    const QString stamp = QDateTime::fromMSecsSinceEpoch(us / 1000).toString(Qt::ISODateWithMs) +
                          QStringLiteral("%1").arg(us % 1000, 3, 10, QChar(u'0'));
    return stamp + u' ' + text;
}

void TrafficLog::received(const QByteArray& line)
{
    write(receivedText(line));
}

void TrafficLog::sent(const QByteArray& bytes)
{
    write(sentText(bytes));
}

void TrafficLog::note(const QString& text)
{
    write(noteText(text));
}

void TrafficLog::write(const QString& text)
{
    // Without an open log this does nothing, so callers need not check.
    if (!m_file.isOpen())
        return;
    // Flushing after each line keeps the log current even if the process is killed.
    m_file.write((stamped(Clock::now(), text) + u'\n').toUtf8());
    m_file.flush();
}

} // namespace kelvaro::modemsim
