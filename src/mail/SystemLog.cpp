// SPDX-License-Identifier: GPL-3.0-or-later
#include "mail/SystemLog.h"

#include <syslog.h>

namespace kelvaro {

// Keeps the process's syslog connection open for as long as the object lives and sends lines as
// UTF-8 through a fixed "%s", so that a % in a line is printed and not read as a format.
SystemLog::SystemLog(const QByteArray& ident, int facility) : m_ident(ident)
{
    openlog(m_ident.constData(), LOG_PID, facility);
}

SystemLog::~SystemLog()
{
    closelog();
}

void SystemLog::write(int priority, const QString& line)
{
    syslog(priority, "%s", line.toUtf8().constData());
}

} // namespace kelvaro
