// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

namespace kelvaro::modemsim {

// The modem's side of a pseudo-terminal. The other program opens the slave
// device; its closing is the hang-up. While nobody holds the slave, the
// master reports POLLHUP all the time, so waiting for an opening is done on
// an inotify watch of the slave device instead.
class PseudoTerminal
{
public:
    PseudoTerminal() = default;
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;
    ~PseudoTerminal();

    bool open(QString* error);
    bool makeLink(const QString& path, QString* error);

    int masterFd() const { return m_master; }
    int watchFd() const { return m_watch; }
    QString slavePath() const { return m_slavePath; }

    // True while some process holds the slave open.
    bool peerPresent() const;
    // Empties the inotify queue; the events only tell that something changed.
    void drainWatch();
    // Throws away what the last peer left unread, so the next one starts clean.
    void discardUnread();
    // Reads what the peer wrote; returns false once the peer has gone.
    bool readAvailable(QByteArray& into);
    void write(const QByteArray& bytes);
    // The device goes away: master closed and link removed.
    void vanish();

private:
    void removeLink();

    int m_master = -1;
    int m_watch = -1;
    QString m_slavePath;
    QString m_link;
};

} // namespace kelvaro::modemsim
