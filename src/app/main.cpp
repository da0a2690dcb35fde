#include "Form1.h"
#include "MessageBoxes.h"
#include "PlaceholderWindow.h"
#include "SettingsStore.h"
#include "SharedState.h"

#include <QApplication>

using namespace kelvaro;

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Kelvaro"));

    SharedState state;
    SettingsStore store;
    MessageBoxes boxes;

    // The connection window, the settings dialog and the about box are
    // still placeholders.
    Form1::Openers openers;
    openers.showConnectionWindow = [](Form1& main) {
        PlaceholderWindow::showModeless(main, QStringLiteral("接続"));
    };
    openers.execSettingsDialog = [](Form1& main) {
        PlaceholderWindow::execModal(main, QStringLiteral("設定"));
    };
    openers.execAboutBox = [](Form1& main) {
        PlaceholderWindow::execModal(main, QStringLiteral("バージョン情報"));
    };

    Form1 form(state, store, boxes, openers);
    form.show();
    return app.exec();
}
