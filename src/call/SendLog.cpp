// SPDX-License-Identifier: GPL-3.0-or-later
#include "call/SendLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <iconv.h>
#include <unistd.h>

namespace kelvaro {

namespace {

const char* const kFileName = "DialData.log";
const char* const kHeaderLine1 =
    " 日  付    時  刻      送信先電話番号                    メッセージ";
const char* const kHeaderLine2 =
    "－－－－＋－－－－＋－－－－－－－－－－＋－－－－－－－－－－－－－－－－－－－－";
constexpr int kNumberWidth = 20;

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Opens the file for appending and writes the text with one write().
// Returns 0 or the errno of the failure.
int appendTo(const QString& path, const QByteArray& bytes, int extraFlags)
{
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_APPEND | O_CLOEXEC | extraFlags, 0644);
    if (fd < 0)
        return errno;
    int error = 0;
    const ssize_t written = ::write(fd, bytes.constData(), static_cast<size_t>(bytes.size()));
    if (written < 0)
        error = errno;
    else if (written != bytes.size())
        error = ENOSPC;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    return error;
}

bool reportFailure(int error, QString* reason)
{
    if (error != 0 && reason)
        *reason = systemReason(error);
    return error == 0;
}

} // namespace

SendLog::SendLog(QString path) : m_path(std::move(path)) {}

QString SendLog::defaultPath()
{
    const QString programFolder = QCoreApplication::applicationDirPath();
    if (!programFolder.isEmpty() &&
        ::access(QFile::encodeName(programFolder).constData(), W_OK) == 0)
        return QDir(programFolder).filePath(QString::fromLatin1(kFileName));
    QString dataHome = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME"));
    if (dataHome.isEmpty())
        dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir(dataHome).filePath(QStringLiteral("Pirouna/") + QString::fromLatin1(kFileName));
}

QByteArray SendLog::toCp932(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    iconv_t cd = iconv_open("CP932", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return text.toLatin1();
    QByteArray out(utf8.size() * 2 + 8, '\0');
    char* in = const_cast<char*>(utf8.constData());
    size_t inLeft = static_cast<size_t>(utf8.size());
    char* outPtr = out.data();
    size_t outLeft = static_cast<size_t>(out.size());
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1))
            break;
        if (errno != EILSEQ && errno != EINVAL)
            break;
        // Skip the whole UTF-8 sequence of the character it cannot hold.
        size_t skip = 1;
        while (skip < inLeft && (static_cast<unsigned char>(in[skip]) & 0xC0) == 0x80)
            ++skip;
        in += skip;
        inLeft -= skip;
        if (outLeft > 0) {
            *outPtr++ = '?';
            --outLeft;
        }
    }
    iconv_close(cd);
    out.truncate(static_cast<qsizetype>(outPtr - out.data()));
    return out;
}

QByteArray SendLog::header()
{
    return toCp932(QString::fromUtf8(kHeaderLine1) + QStringLiteral("\r\n") +
                   QString::fromUtf8(kHeaderLine2) + QStringLiteral("\r\n"));
}

QByteArray SendLog::record(const QString& destinationNumber, const QString& messageText,
                           const QDateTime& when)
{
    const QString number = destinationNumber.left(kNumberWidth).leftJustified(kNumberWidth, u' ');
    const QString line = when.toString(QStringLiteral("yy/MM/dd")) + QStringLiteral("  ") +
                         when.toString(QStringLiteral("HH:mm:ss")) + QStringLiteral("  ") + number +
                         QStringLiteral("  ") + messageText + QStringLiteral("\r\n");
    return toCp932(line);
}

bool SendLog::append(const QString& destinationNumber, const QString& messageText,
                     const QDateTime& when, QString* reason) const
{
    const QByteArray line = record(destinationNumber, messageText, when);
    const QFileInfo info(m_path);
    if (!info.exists()) {
        if (!QDir().mkpath(info.absolutePath())) {
            if (reason)
                *reason = QStringLiteral("cannot create the folder");
            return false;
        }
        switch (createWithHeader(info.absolutePath(), header() + line, reason)) {
        case Creation::Created:
            return true;
        case Creation::Failed:
            return false;
        case Creation::Exists:
            break;
        }
    }
    return reportFailure(appendTo(m_path, line, 0), reason);
}

SendLog::Creation SendLog::createWithHeader(const QString& folder, const QByteArray& whole,
                                            QString* reason) const
{
    // A new file appears complete or not at all: written aside, then linked
    // into place. link() fails with EEXIST when another program created the
    // log meanwhile; then only the record is appended.
    QTemporaryFile temporary(folder + QStringLiteral("/.DialData.XXXXXX"));
    if (temporary.open()) {
        const bool written = temporary.write(whole) == whole.size() && temporary.flush();
        temporary.close();
        if (written) {
            const QByteArray from = QFile::encodeName(temporary.fileName());
            const QByteArray to = QFile::encodeName(m_path);
            const int linked = ::link(from.constData(), to.constData());
            const int error = linked == 0 ? 0 : errno;
            if (linked == 0)
                return Creation::Created;
            if (error == EEXIST)
                return Creation::Exists;
        }
    }
    // No temporary file or no hard links on this file system: create the
    // log exclusively and write it in one go.
    const int error = appendTo(m_path, whole, O_CREAT | O_EXCL);
    if (error == EEXIST)
        return Creation::Exists;
    return reportFailure(error, reason) ? Creation::Created : Creation::Failed;
}

} // namespace kelvaro
