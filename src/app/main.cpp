#include "AppIcon.h"
#include "Form1.h"
#include "MessageBoxes.h"
#include "SettingsStore.h"
#include "SharedState.h"
#include "Tonsend.h"

#include <QApplication>

using namespace kelvaro;

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Kelvaro"));
    QApplication::setWindowIcon(appIcon());

    SharedState state;
    SettingsStore store;
    MessageBoxes boxes;
    Tonsend windows(state, store, boxes);
    windows.mainWindow().show();
    return app.exec();
}
