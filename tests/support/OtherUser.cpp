// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/OtherUser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvaro::test {

// Helps a test that runs as root to act as an unprivileged user. It finds the folder that bars
// others from a path, copies a program to where others can run it, and switches the effective
// user, group and supplementary groups for the lifetime of an AsNobody object.
QString folderClosedToOthers(const QString& path)
{
    QString folder = QFileInfo(path).absoluteFilePath();
    if (!QFileInfo(folder).isDir())
        folder = QFileInfo(folder).absolutePath();
    QStringList chain;
    // Prepending puts the root first: /a/b gives /, /a, /a/b, so the outermost closed folder is
    // the one returned.
    for (QDir dir(folder);;) {
        chain.prepend(dir.absolutePath());
        if (dir.isRoot() || !dir.cdUp())
            break;
    }
    for (const QString& step : chain) {
        // Passing through a folder takes its search permission; an entry that cannot be examined
        // counts as closed.
        struct stat entry = {};
        if (::stat(QFile::encodeName(step).constData(), &entry) != 0 ||
            (entry.st_mode & S_IXOTH) == 0)
            return step;
    }
    return QString();
}

AsNobody::AsNobody()
{
    if (::geteuid() != 0)
        return;
    // A size of zero only asks for the number of groups; the second call fetches them.
    const int count = ::getgroups(0, nullptr);
    m_groups.resize(static_cast<size_t>(qMax(count, 0)));
    if (count > 0 && ::getgroups(count, m_groups.data()) != count)
        m_groups.clear();
    // Groups first: once the user id is nobody's, they cannot be changed.
    if (::setgroups(0, nullptr) != 0 || ::setegid(kNobodyGid) != 0 || ::seteuid(kNobodyUid) != 0) {
        ::seteuid(0);
        ::setegid(0);
        ::setgroups(m_groups.size(), m_groups.data());
        // m_active stays false, so the destructor changes nothing.
        return;
    }
    m_active = true;
}

AsNobody::~AsNobody()
{
    if (!m_active)
        return;
    // The user id comes back first, because setting the groups needs root's rights. Going on under
    // the wrong ids would falsify later tests, hence the abort.
    if (::seteuid(0) != 0 || ::setegid(0) != 0 ||
        ::setgroups(m_groups.size(), m_groups.data()) != 0)
        qFatal("could not act as root again");
}

QString copyProgramForOthers(const QString& program, const QString& folder, QString* reason)
{
    const auto failed = [reason](const QString& why) {
        if (reason)
            *reason = why;
        return QString();
    };
    if (!QDir().mkpath(folder) || ::chmod(QFile::encodeName(folder).constData(), 0755) != 0)
        return failed(QStringLiteral("cannot make %1").arg(folder));

    // What the loader takes from outside the system's folders: the build
    // tree's own shared libraries, if there are any.
    QStringList files{program};
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {program});
    if (ldd.waitForFinished(10000) && ldd.exitCode() == 0) {
        static const QRegularExpression resolved(QStringLiteral("=> (/\\S+)"));
        const QString buildTree = QFileInfo(program).absoluteDir().absolutePath() + u'/';
        // The parent of the program's folder: for /b/bin/modemsim it is /b/, which takes in /b/lib
        // but not /usr/lib. The closing slash keeps /b2 from matching.
        const QString root = QFileInfo(buildTree + QStringLiteral("..")).canonicalFilePath() + u'/';
        auto matches = resolved.globalMatch(QString::fromLocal8Bit(ldd.readAllStandardOutput()));
        while (matches.hasNext()) {
            const QString library = QFileInfo(matches.next().captured(1)).canonicalFilePath();
            if (library.startsWith(root))
                files << library;
        }
    }
    QString copy;
    for (const QString& file : files) {
        const QString target = QDir(folder).filePath(QFileInfo(file).fileName());
        // QFile::copy does not overwrite, so a copy from an earlier run must go first.
        QFile::remove(target);
        if (!QFile::copy(file, target) || ::chmod(QFile::encodeName(target).constData(), 0755) != 0)
            return failed(QStringLiteral("cannot copy %1 to %2").arg(file, folder));
        // The program heads the list, so its copy is the path returned.
        if (copy.isEmpty())
            copy = target;
    }
    return copy;
}

} // namespace kelvaro::test
