// SPDX-License-Identifier: GPL-3.0-or-later
#include "KelvaroAppId.h"
#include "app/Form1.h"
#include "app/Tonsend.h"
#include "settings/SettingsStore.h"
#include "state/SharedState.h"
#include "ui/AppIcon.h"
#include "ui/MessageBoxes.h"

#include <QApplication>

using namespace kelvaro;

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // The name, not a display name: Qt would add a display name to every
    // window title ("接続 — Kelvaro"), and the captions are fixed.
    QApplication::setApplicationName(QStringLiteral("Kelvaro"));
    QApplication::setWindowIcon(appIcon());
    QGuiApplication::setDesktopFileName(QStringLiteral(KELVARO_APP_ID));

    SharedState state;
    SettingsStore store;
    MessageBoxes boxes;
    Tonsend windows(state, store, boxes);
    windows.mainWindow().show();
    return app.exec();
}
