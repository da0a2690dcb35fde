// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <cmath>

namespace kelvaro {

namespace {

// Converts layout measures from twips to pixels, and places widgets and centres windows. The
// conversions all rest on this DPI, taken from the widget's screen, from the primary screen when
// there is no widget or it has no screen, and set to 96 when there is no screen at all.
double logicalDpi(const QWidget* widget)
{
    const QScreen* screen =
        widget && widget->screen() ? widget->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->logicalDotsPerInchY() : 96.0;
}

} // namespace

int twipsToPixels(int twips, const QWidget* widget)
{
    // At 96 DPI a pixel is 15 twips, so 1000 twips give 66.67 and round to 67.
    return int(std::lround(twips * logicalDpi(widget) / 1440.0));
}

QRect twipsRect(int left, int top, int width, int height, const QWidget* widget)
{
    return QRect(twipsToPixels(left, widget), twipsToPixels(top, widget),
                 twipsToPixels(width, widget), twipsToPixels(height, widget));
}

void placeInTwips(QWidget* widget, int left, int top, int width, int height)
{
    widget->setGeometry(twipsRect(left, top, width, height, widget));
}

void centreOnScreen(QWidget* window)
{
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The whole screen counts, including the parts that desktop panels cover.
    const QRect area = screen->geometry();
    // Before the window is first shown its frame is not known, so the client
    // area is centred (setGeometry, unlike move, places the client area).
    const QSize size = window->isVisible() ? window->frameGeometry().size() : window->size();
    const QPoint topLeft(area.x() + (area.width() - size.width()) / 2,
                         area.y() + (area.height() - size.height()) / 2);
    if (window->isVisible())
        window->move(topLeft);
    else
        window->setGeometry(QRect(topLeft, size));
}

} // namespace kelvaro
