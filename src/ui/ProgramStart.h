// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <memory>
#include <optional>

class QApplication;
class QCoreApplication;

namespace kelvaro {

// What a program with windows does before its first window, kept out of
// main(): it answers --help and --version on the terminal without a display
// and without touching the settings, and when no display can be opened it
// says so in one line instead of Qt's advice to reinstall.
struct ProgramInfo
{
    QString name;        // as typed on the command line: "tonsend"
    QString version;     // "1.1.71"
    QString description; // the help's summary
};

// The exit status when the command line asked for help or the version
// (printed on standard output); nothing when the program goes on. Any other
// argument is left alone: the programs ignore it.
std::optional<int> answerHelpOrVersion(int argc, char* argv[], const ProgramInfo& program);

// The application with its display and Qt's own texts in Japanese. When no
// platform plugin can start (no X server or Wayland compositor, and no
// QT_QPA_PLATFORM), prints "<name>: no display: <reason>" on standard error
// and ends the program with status 1.
std::unique_ptr<QApplication> startApplication(int& argc, char* argv[], const ProgramInfo& program);

// Qt's own texts (the standard buttons はい(&Y), いいえ(&N), キャンセル, the
// line edits' menus) in Japanese, as every text of the programs is, from
// Qt's translations folder (qtbase_ja); left in English when that is not
// installed.
void useJapaneseQtTexts(QCoreApplication& app);

} // namespace kelvaro
