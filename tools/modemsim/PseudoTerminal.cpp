// SPDX-License-Identifier: GPL-3.0-or-later
#include "modemsim/PseudoTerminal.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace kelvaro::modemsim {

namespace {

QString systemError(const char* what)
{
    return QStringLiteral("%1: %2").arg(QLatin1StringView(what),
                                        QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

PseudoTerminal::~PseudoTerminal()
{
    vanish();
    if (m_watch >= 0)
        ::close(m_watch);
}

bool PseudoTerminal::open(QString* error)
{
    int slave = -1;
    char name[256] = {};
    if (::openpty(&m_master, &slave, name, nullptr, nullptr) != 0) {
        *error = systemError("openpty");
        return false;
    }
    m_slavePath = QString::fromLocal8Bit(name);
    // Raw both ways, so CR is not turned into LF and nothing is echoed by the
    // line discipline: the echo is the modem's, switched by ATE.
    termios tio{};
    if (::tcgetattr(slave, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::cfsetspeed(&tio, B2400);
        ::tcsetattr(slave, TCSANOW, &tio);
    }
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    ::fcntl(m_master, F_SETFD, FD_CLOEXEC);

    m_watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_watch < 0 || ::inotify_add_watch(m_watch, name, IN_OPEN | IN_CLOSE) < 0) {
        *error = systemError("inotify on the slave device");
        ::close(slave);
        return false;
    }
    ::close(slave);
    drainWatch();
    return true;
}

bool PseudoTerminal::makeLink(const QString& path, QString* error)
{
    // A link left by a run that was killed is replaced; anything else at the
    // path is somebody's file and stays.
    const QByteArray name = path.toLocal8Bit();
    struct stat found
    {
    };
    if (::lstat(name.constData(), &found) == 0 && S_ISLNK(found.st_mode))
        ::unlink(name.constData());
    if (::symlink(m_slavePath.toLocal8Bit().constData(), name.constData()) != 0) {
        *error = QStringLiteral("link %1: %2").arg(path, systemError("symlink"));
        return false;
    }
    m_link = path;
    return true;
}

void PseudoTerminal::removeLink()
{
    if (!m_link.isEmpty())
        ::unlink(m_link.toLocal8Bit().constData());
    m_link.clear();
}

bool PseudoTerminal::peerPresent() const
{
    if (m_master < 0)
        return false;
    pollfd p{m_master, POLLIN, 0};
    return ::poll(&p, 1, 0) >= 0 && (p.revents & POLLHUP) == 0;
}

void PseudoTerminal::drainWatch()
{
    char buffer[4096];
    while (::read(m_watch, buffer, sizeof buffer) > 0) {
    }
}

void PseudoTerminal::discardUnread()
{
    // Flushing from the master side leaves the slave's input queue alone; only
    // a flush through the slave itself empties it.
    const int slave = ::open(m_slavePath.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (slave >= 0) {
        ::tcflush(slave, TCIFLUSH);
        ::close(slave);
    }
}

bool PseudoTerminal::readAvailable(QByteArray& into)
{
    char buffer[4096];
    while (true) {
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n > 0) {
            into.append(buffer, n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            return true;
        return false; // EIO: the last holder of the slave has closed it
    }
}

void PseudoTerminal::write(const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_master, bytes.constData() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return; // the peer is gone or not reading; a modem would drop it too
        done += n;
    }
}

void PseudoTerminal::vanish()
{
    removeLink();
    if (m_master >= 0)
        ::close(m_master);
    m_master = -1;
}

} // namespace kelvaro::modemsim
