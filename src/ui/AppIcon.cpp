// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/AppIcon.h"

#include <QPainter>
#include <QPixmap>

namespace kelvaro {

QImage appIconImage(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    // Drawn with even coordinates only, so the 16 x 16 image halves every
    // shape to whole pixels and stays crisp.
    const int u2 = size / 16; // pixels per two grid units
    auto cell = [&](int x, int y, int w, int h, const QColor& colour) {
        p.fillRect(x / 2 * u2, y / 2 * u2, w / 2 * u2, h / 2 * u2, colour);
    };

    const QColor navy(0x00, 0x00, 0x80);
    const QColor green(0x00, 0x80, 0x00);
    const QColor lime(0x00, 0xFF, 0x00);
    const QColor yellow(0xFF, 0xFF, 0x00);
    const QColor red(0xFF, 0x00, 0x00);
    const QColor black(0x00, 0x00, 0x00);

    // Body and its outline.
    cell(0, 12, 28, 18, black);
    cell(2, 14, 24, 14, navy);
    // Display with two lines of characters.
    cell(4, 16, 14, 10, black);
    cell(4, 16, 12, 8, green);
    for (int x = 6; x < 16; x += 4) {
        cell(x, 18, 2, 2, lime);
        cell(x, 22, 2, 2, lime);
    }
    // Key.
    cell(20, 18, 4, 6, yellow);
    // Tones leaving the pager: three steps of a rising signal.
    cell(18, 6, 2, 4, red);
    cell(22, 4, 2, 6, red);
    cell(26, 0, 2, 10, red);
    p.end();
    return image;
}

QIcon appIcon()
{
    QIcon icon;
    for (int size : {16, 32, 48})
        icon.addPixmap(QPixmap::fromImage(appIconImage(size)));
    return icon;
}

} // namespace kelvaro
