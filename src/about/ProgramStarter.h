// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace kelvaro {

// What the about box needs of the file system and of program start.
class ProgramStarter
{
public:
    virtual ~ProgramStarter() = default;
    virtual bool fileExists(const QString& path) = 0;
    // The full path of a program found on PATH, or empty.
    virtual QString findOnPath(const QString& program) = 0;
    // Starts the program without a shell; false when it could not start.
    virtual bool start(const QString& program) = 0;
};

// The real file system and QProcess.
class SystemProgramStarter : public ProgramStarter
{
public:
    bool fileExists(const QString& path) override;
    QString findOnPath(const QString& program) override;
    bool start(const QString& program) override;
};

} // namespace kelvaro
