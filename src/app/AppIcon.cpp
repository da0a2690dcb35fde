#include "AppIcon.h"

#include <QPainter>
#include <QPixmap>

namespace kelvaro {

namespace {

// Drawn on a 32-unit grid and scaled, so both sizes show the same picture.
QPixmap pagerImage(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.scale(size / 32.0, size / 32.0);

    const QColor navy(0x00, 0x00, 0x80);
    const QColor green(0x00, 0x80, 0x00);
    const QColor lime(0x00, 0xFF, 0x00);
    const QColor yellow(0xFF, 0xFF, 0x00);
    const QColor red(0xFF, 0x00, 0x00);
    const QColor black(0x00, 0x00, 0x00);

    // Body.
    p.setPen(QPen(black, 1));
    p.setBrush(navy);
    p.drawRect(1, 10, 26, 19);
    // Display with two lines of "characters".
    p.setBrush(green);
    p.drawRect(4, 13, 16, 8);
    p.setPen(Qt::NoPen);
    p.setBrush(lime);
    for (int x = 6; x < 19; x += 3) {
        p.drawRect(x, 15, 2, 2);
        p.drawRect(x, 18, 2, 2);
    }
    // Key.
    p.setPen(QPen(black, 1));
    p.setBrush(yellow);
    p.drawRect(22, 15, 3, 6);
    // Tones leaving the pager.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(red, 2));
    p.drawArc(QRectF(18, 2, 8, 8), 0, 90 * 16);
    p.drawArc(QRectF(16, 0, 14, 12), 10 * 16, 70 * 16);
    p.end();
    return pixmap;
}

} // namespace

QIcon appIcon()
{
    QIcon icon;
    icon.addPixmap(pagerImage(32));
    icon.addPixmap(pagerImage(16));
    return icon;
}

} // namespace kelvaro
