// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace kelvaro {

// The send log "DialData.log": Shift_JIS (code page 932) text with CR LF
// line ends, two header lines, one fixed-column record per completed send.
// The file only grows. Header and record go out in one write, so two
// programs appending at once never interleave or lose a record; a write
// cut short (a full disk) is taken back, so no record is ever left half.
//
// The log is created with mode 0600 (it holds numbers and messages). Only
// a regular file is written; a symbolic link is followed only when it
// belongs to the user or to the owner of its folder, as the kernel's
// protected-symlinks rule has it for shared folders.
class SendLog
{
public:
    explicit SendLog(QString path);

    // defaultPathFor() the running program's folder.
    static QString defaultPath();
    // $XDG_DATA_HOME/Pirouna/DialData.log (normally ~/.local/share/Pirouna)
    // when the user has a log there already. Otherwise the program's folder
    // when it holds the user's DialData.log, or when it is the user's own
    // and writable and the user is not root. Otherwise (an installed
    // program, root, another user's folder) the data folder's log.
    static QString defaultPathFor(const QString& programFolder);

    QString path() const { return m_path; }

    // Appends the record of one send, creating the file with its header
    // when it does not exist. False with a short reason when it could not.
    bool append(const QString& destinationNumber, const QString& messageText, const QDateTime& when,
                QString* reason = nullptr) const;

    // The record line, CR LF included, in code page 932.
    static QByteArray record(const QString& destinationNumber, const QString& messageText,
                             const QDateTime& when);
    // The two header lines, CR LF included, in code page 932.
    static QByteArray header();
    // Text in code page 932 (glibc iconv "CP932"); a character it cannot
    // hold becomes "?".
    static QByteArray toCp932(const QString& text);

private:
    QString m_path;
};

} // namespace kelvaro
