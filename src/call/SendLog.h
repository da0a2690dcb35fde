// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace kelvaro {

// The send log "DialData.log": Shift_JIS (code page 932) text with CR LF
// line ends, two header lines, one fixed-column record per completed send.
// The file only grows. Header and record go out in one write, so two
// programs appending at once never interleave or lose a record.
class SendLog
{
public:
    explicit SendLog(QString path);

    // The program's folder when it is writable, else
    // $XDG_DATA_HOME/Pirouna/DialData.log (default ~/.local/share/Pirouna).
    static QString defaultPath();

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
    enum class Creation { Created, Exists, Failed };
    Creation createWithHeader(const QString& folder, const QByteArray& whole,
                              QString* reason) const;

    QString m_path;
};

} // namespace kelvaro
