// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace kelvaro::test {

inline constexpr char kDevLog[] = "/dev/log";
inline constexpr std::chrono::seconds kReceiveTimeout{5};

// A datagram socket at /dev/log standing in for the system logger, removed
// again when the test ends.
class FakeSystemLogger
{
public:
    ~FakeSystemLogger()
    {
        if (m_socket >= 0) {
            ::close(m_socket);
            ::unlink(kDevLog);
        }
    }

    // Empty on success, otherwise why it could not bind.
    QString bind()
    {
        struct stat existing
        {
        };
        if (::lstat(kDevLog, &existing) == 0)
            return QStringLiteral("a system logger already has /dev/log");
        m_socket = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, kDevLog);
        if (m_socket < 0 ||
            ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            const QString why = QString::fromLocal8Bit(std::strerror(errno));
            if (m_socket >= 0)
                ::close(m_socket);
            m_socket = -1;
            return QStringLiteral("cannot bind /dev/log: ") + why;
        }
        return QString();
    }

    // The first datagram that holds MARK, or empty after a time-out: other
    // programs on the machine may log at the same time.
    QByteArray receive(const QByteArray& mark)
    {
        QDeadlineTimer deadline(kReceiveTimeout);
        while (!deadline.hasExpired()) {
            pollfd ready{m_socket, POLLIN, 0};
            if (::poll(&ready, 1, int(deadline.remainingTime())) != 1)
                break;
            char buffer[4096];
            const ssize_t size = ::recv(m_socket, buffer, sizeof buffer, 0);
            const QByteArray datagram(buffer, size > 0 ? size : 0);
            if (datagram.contains(mark))
                return datagram;
        }
        return QByteArray();
    }

private:
    int m_socket = -1;
};

} // namespace kelvaro::test
