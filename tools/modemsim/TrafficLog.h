// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace kelvaro::modemsim {

// --log FILE: one line, stamped to the microsecond, per command, reply and event, with CR,
// LF and other control bytes shown as <CR>, <LF>, <xx>.
class TrafficLog
{
public:
    bool open(const QString& path, QString* error);
    void received(const QByteArray& line);
    void sent(const QByteArray& bytes);
    void note(const QString& text);

    static QString visible(const QByteArray& bytes);

private:
    void write(const QString& text);
    QFile m_file;
};

} // namespace kelvaro::modemsim
