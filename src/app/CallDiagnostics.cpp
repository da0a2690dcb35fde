// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/CallDiagnostics.h"

#include "call/CallLogging.h"

#include <cstdio>
#include <cstring>

namespace kelvaro {

namespace {

// A Qt message handler is a plain function without user data, so the prefix and the replaced
// handler live in these file-wide variables. printCallDiagnostics sets them; handle reads them to
// print the call category itself and pass on the rest.
QtMessageHandler previousHandler = nullptr;
QString prefix;

void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // The category may be null, which strcmp must not get.
    if (context.category && std::strcmp(context.category, lcCall().categoryName()) == 0) {
        std::fprintf(stderr, "%s\n", qUtf8Printable(prefix + message));
        std::fflush(stderr);
        return;
    }
    if (previousHandler)
        previousHandler(type, context, message);
}

} // namespace

void printCallDiagnostics(const QString& programName)
{
    prefix = programName.isEmpty() ? QString() : programName + QStringLiteral(": ");
    const QtMessageHandler before = qInstallMessageHandler(&handle);
    // Installed twice, it must not hand messages to itself.
    if (before != &handle)
        previousHandler = before;
}

} // namespace kelvaro
