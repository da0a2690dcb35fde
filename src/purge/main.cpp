// SPDX-License-Identifier: GPL-3.0-or-later
#include "purge/SettingsPurge.h"
#include "settings/SettingsStore.h"
#include "ui/MessageBoxes.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("setpurge"));
    // The program's own window exists but is never shown; only the boxes are.
    QWidget hidden;
    hidden.setWindowTitle(QStringLiteral("Form1"));
    hidden.hide();

    kelvaro::MessageBoxes boxes;
    kelvaro::SettingsStore store;
    kelvaro::runSettingsPurge(boxes, store);
    return 0;
}
