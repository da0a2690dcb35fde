#pragma once

#include <QString>

class QWidget;

namespace kelvaro {

class Form1;

// Stand-ins for the windows that are not built yet: a small dialog that
// says so. The connection window's stand-in shows the main window again
// when it closes, as the real one does at the end of a call.
class PlaceholderWindow
{
public:
    static void showModeless(Form1& mainWindow, const QString& title);
    static void execModal(QWidget& parent, const QString& title);
};

} // namespace kelvaro
