// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/MessageBoxes.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QScreen>
#include <QSpacerItem>
#include <QStyle>
#include <algorithm>

namespace kelvaro {

namespace {

// Qt sizes a box by its text and buttons, but the window manager draws its
// title, and a long one ("ｴﾗｰ名：Can't Open COM Port of 1st DialStep.")
// would be cut. The width the title needs: its text in a bold title-bar
// font, and the title bar's icon and buttons, each about as wide as the bar
// is high, with their margins.
int titleWidth(const QMessageBox& box)
{
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    const int bar = box.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &box);
    constexpr int kIconButtonsAndMargins = 5;
    return QFontMetrics(font).horizontalAdvance(box.windowTitle()) + kIconButtonsAndMargins * bar;
}

// The box is laid out again whenever it is shown; a spacer across its grid
// keeps it at least as wide as its title needs, within the screen.
void keepTitleWhole(QMessageBox& box)
{
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid)
        return;
    int width = titleWidth(box);
    if (const QScreen* screen = box.screen())
        width = std::min(width, screen->availableGeometry().width() * 9 / 10);
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

} // namespace

QString MessageBoxes::displayText(const QString& text)
{
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(u'\r', u'\n');
    return shown;
}

qint16 MessageBoxes::show(const QString& title, const QString& text, BoxIcon icon,
                          BoxButtons buttons)
{
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(title.isEmpty() ? QApplication::applicationDisplayName() : title);
    box.setText(displayText(text));
    box.setTextFormat(Qt::PlainText);
    switch (icon) {
    case BoxIcon::None:
        box.setIcon(QMessageBox::NoIcon);
        break;
    case BoxIcon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case BoxIcon::Exclamation:
        box.setIcon(QMessageBox::Warning);
        break;
    case BoxIcon::Question:
        box.setIcon(QMessageBox::Question);
        break;
    }
    if (buttons == BoxButtons::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
    }
    // Last: setting the icon or the buttons lays the box out anew.
    keepTitleWhole(box);
    const int result = box.exec();
    if (buttons == BoxButtons::YesNo)
        return result == QMessageBox::Yes ? kAnswerYes : kAnswerNo;
    return kAnswerOk;
}

} // namespace kelvaro
