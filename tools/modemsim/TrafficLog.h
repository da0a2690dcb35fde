// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <chrono>

namespace kelvaro::modemsim {

// --log FILE: one line, stamped to the microsecond, per command, reply and event, with CR,
// LF and other control bytes shown as <CR>, <LF>, <xx>.
class TrafficLog
{
public:
    using Clock = std::chrono::system_clock;

    bool open(const QString& path, QString* error);
    void received(const QByteArray& line);
    void sent(const QByteArray& bytes);
    void note(const QString& text);

    // The texts of the log's lines, after their stamp.
    static QString receivedText(const QByteArray& line);
    static QString sentText(const QByteArray& bytes);
    static QString noteText(const QString& text);
    // One whole line: local time to the microsecond, a space and the text.
    static QString stamped(Clock::time_point at, const QString& text);
    static QString visible(const QByteArray& bytes);

private:
    void write(const QString& text);
    QFile m_file;
};

} // namespace kelvaro::modemsim
