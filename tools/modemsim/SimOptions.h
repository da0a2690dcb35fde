// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "modemsim/FaultRule.h"

#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>
#include <vector>

namespace kelvaro::modemsim {

// Everything the command line sets.
struct SimOptions
{
    QString link;
    QString recordFile;
    QString logFile;
    int calls = 0;       // 0 = run until killed
    int vanishAfter = 0; // 0 = never
    std::chrono::milliseconds dialPerDigit{5};
    std::chrono::milliseconds replyDelay{0};
    std::vector<FaultRule> faults;

    // Parses the arguments (the program's name first). Returns nullopt when
    // the program should stop at once: with exitCode 0 for --help and
    // --version, whose text goes to standard output, otherwise a sysexits.h
    // status and an error for standard error, both in *message.
    static std::optional<SimOptions> parse(const QStringList& arguments, int* exitCode,
                                           QString* message);
};

} // namespace kelvaro::modemsim
