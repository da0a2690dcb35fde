// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

namespace kelvaro {

// The system log through syslog(3), under one ident and facility for the
// whole process (syslog keeps a single connection per process).
class SystemLog
{
public:
    SystemLog(const QByteArray& ident, int facility);
    ~SystemLog();
    SystemLog(const SystemLog&) = delete;
    SystemLog& operator=(const SystemLog&) = delete;

    void write(int priority, const QString& line);

private:
    QByteArray m_ident; // openlog() keeps the pointer, not a copy
};

} // namespace kelvaro
