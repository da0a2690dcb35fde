// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFlags>
#include <QWidget>

class QAbstractButton;

namespace kelvaro {

// A window's own title bar, for Wayland only. There Qt 6.4 decorates every
// window alike, with minimise, maximise and close whatever the window
// offers, and the compositor (Weston, GNOME) draws nothing itself; this bar
// shows the title, the icon and exactly the buttons the window offers.
// Elsewhere the window manager decorates the window from its flags.
//
// A window that gets the bar is free in size: the compositor may give it
// any size (a maximised or full-screen window must take the one it is
// given, or the compositor ends the connection), and the content keeps its
// size and place below the bar.
class TitleBar : public QWidget
{
    Q_OBJECT

public:
    enum Button { Minimise = 0x1, Close = 0x2 };
    Q_DECLARE_FLAGS(Buttons, Button)

    // True on Wayland, where the windows draw their own title bar.
    static bool drawnByTheProgram();

    // Gives a top-level window its bar when drawnByTheProgram() (and returns
    // it; null elsewhere). Call it once the window's content exists, with
    // the window at its content's size: the content is moved under the bar
    // (a window with a layout keeps a margin for it instead).
    static TitleBar* decorate(QWidget* window, Buttons buttons);

    // The bar's height, and the width it needs to show a whole title
    // beside its icon and buttons, in the bar's own font.
    static int barHeight();
    static int widthFor(const QString& title, Buttons buttons);
    static QFont titleFont();

    // Whether the whole title fits beside the icon and the buttons.
    bool titleFits() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    TitleBar(QWidget* window, Buttons buttons);
    QRect titleRect() const;
    void placeButtons();

    QWidget* m_window;
    Buttons m_buttons;
    QAbstractButton* m_minimise = nullptr;
    QAbstractButton* m_close = nullptr;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TitleBar::Buttons)

} // namespace kelvaro
