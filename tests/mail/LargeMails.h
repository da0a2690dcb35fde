// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

// Mails of the sizes a gateway must read without keeping them whole.
namespace kelvaro::test {

inline QByteArray repeated(const QByteArray& piece, qsizetype bytes)
{
    QByteArray all;
    all.reserve(bytes + piece.size());
    while (all.size() < bytes)
        all += piece;
    return all;
}

// The Subject folded over encoded words of 76 characters, as mail
// programs write a long one.
inline QByteArray foldedSubjectMail(qsizetype bytes)
{
    const QByteArray word =
        "=?UTF-8?B?RElTSyBGVUxMIE9OIERCMiBESVNLIEZVTEwgT04gREIyIERJU0sgRlVMTA==?=";
    return "Subject: " + word + repeated("\r\n " + word, bytes) + "\r\n\r\nbody\r\n";
}

inline QByteArray headersMail(int count, bool subjectFirst)
{
    const QByteArray subject = "Subject: TEST\r\n";
    const QByteArray headers =
        repeated("X-Trace: hop-through-relay.example.org\r\n", qsizetype(count) * 40);
    return (subjectFirst ? subject + headers : headers + subject) +
           "Content-Type: text/plain\r\n\r\nbody\r\n";
}

inline QByteArray oneLineBodyMail(qsizetype bytes)
{
    return "Subject:\r\n\r\n" + repeated("DISK FULL ", bytes) + "\r\n";
}

} // namespace kelvaro::test
