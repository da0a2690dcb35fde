// SPDX-License-Identifier: GPL-3.0-or-later
#include "about/ProgramStarter.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace kelvaro {

// Answers each call straight from Qt and keeps no state; a directory does not count as a file, and
// start reports only the launch, not how the program ends.
bool SystemProgramStarter::fileExists(const QString& path)
{
    return QFileInfo(path).isFile();
}

QString SystemProgramStarter::findOnPath(const QString& program)
{
    return QStandardPaths::findExecutable(program);
}

bool SystemProgramStarter::start(const QString& program)
{
    if (program.isEmpty())
        return false;
    return QProcess::startDetached(program, {});
}

} // namespace kelvaro
