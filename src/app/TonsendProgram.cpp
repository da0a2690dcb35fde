// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/TonsendProgram.h"

#include "KelvaroAppId.h"
#include "KelvaroVersion.h"
#include "app/CallDiagnostics.h"
#include "app/Form1.h"
#include "app/Tonsend.h"
#include "settings/SettingsStore.h"
#include "state/SharedState.h"
#include "ui/AppIcon.h"
#include "ui/MessageBoxes.h"
#include "ui/ProgramStart.h"

#include <QApplication>
#include <QFileInfo>

namespace kelvaro {

int runTonsend(int argc, char* argv[], const std::function<void(QWidget&)>& shown)
{
    const ProgramInfo program{
        QStringLiteral("tonsend"), QStringLiteral(KELVARO_VERSION_STRING),
        QStringLiteral("Kelvaro: sends a short message to a pager or cellular phone through a "
                       "message centre, keyed into one telephone call by a modem.\n"
                       "Any other argument is ignored.")};
    if (const auto status = answerHelpOrVersion(argc, argv, program))
        return *status;
    const auto app = startApplication(argc, argv, program);
    // The name, not a display name: Qt would add a display name to every
    // window title ("接続 — Kelvaro"), and the captions are fixed.
    QApplication::setApplicationName(QStringLiteral("Kelvaro"));
    QApplication::setWindowIcon(appIcon());
    QGuiApplication::setDesktopFileName(QStringLiteral(KELVARO_APP_ID));
    // A port that cannot be used is said on the terminal too, under the
    // name the program was started by.
    printCallDiagnostics(QFileInfo(QCoreApplication::applicationFilePath()).fileName());

    SharedState state;
    SettingsStore store;
    MessageBoxes boxes;
    Tonsend windows(state, store, boxes);
    windows.mainWindow().show();
    if (shown)
        shown(windows.mainWindow());
    return app->exec();
}

} // namespace kelvaro
