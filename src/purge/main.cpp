// SPDX-License-Identifier: GPL-3.0-or-later
#include "KelvaroAppId.h"
#include "KelvaroVersion.h"
#include "purge/SettingsPurge.h"
#include "settings/SettingsStore.h"
#include "ui/AppIcon.h"
#include "ui/MessageBoxes.h"
#include "ui/ProgramStart.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[])
{
    const kelvaro::ProgramInfo program{
        QStringLiteral("setpurge"), QStringLiteral(KELVARO_VERSION_STRING),
        QStringLiteral("Deletes every setting that tonsend stored (Pirouna.conf), after a "
                       "confirmation.\nAny other argument is ignored.")};
    if (const auto status = kelvaro::answerHelpOrVersion(argc, argv, program))
        return *status;
    const auto app = kelvaro::startApplication(argc, argv, program);
    QApplication::setApplicationName(QStringLiteral("setpurge"));
    // Its boxes carry the program's icon and belong to its menu entry.
    QApplication::setWindowIcon(kelvaro::appIcon());
    QGuiApplication::setDesktopFileName(QStringLiteral(KELVARO_APP_ID));
    // The program's own window exists but is never shown; only the boxes are.
    QWidget hidden;
    hidden.setWindowTitle(QStringLiteral("Form1"));
    hidden.hide();

    kelvaro::MessageBoxes boxes;
    kelvaro::SettingsStore store;
    return kelvaro::runSettingsPurge(boxes, store);
}
