// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/MessageBoxes.h"

#include "ui/TitleBar.h"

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

// Qt sizes a box by its text and buttons, but the title bar is drawn
// apart, and a long title ("ｴﾗｰ名：Can't Open COM Port of 1st DialStep.",
// "汎用デジタルカード（音声モード未対応）") would be cut. The width the title
// needs: on Wayland, where the box draws its own bar, exactly what that bar
// needs; elsewhere the window manager's, estimated as the text in a bold
// title-bar font and the bar's icon and buttons, each about as wide as the
// bar is high, with their margins.
int titleWidth(const QMessageBox& box)
{
    if (TitleBar::drawnByTheProgram())
        return TitleBar::widthFor(box.windowTitle(), TitleBar::Close);
    const int bar = box.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &box);
    constexpr int kIconButtonsAndMargins = 5;
    return QFontMetrics(TitleBar::titleFont()).horizontalAdvance(box.windowTitle()) +
           kIconButtonsAndMargins * bar;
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

// QMessageBox fixes its size each time it lays itself out. Where it draws
// its own title bar (Wayland) the box stays free in size instead, so that
// it can take the size a compositor gives it when it maximises the box.
class Box : public QMessageBox
{
public:
    explicit Box(QWidget* parent) : QMessageBox(parent) {}

    void decorate() { m_free = TitleBar::decorate(this, TitleBar::Close) != nullptr; }

protected:
    bool event(QEvent* event) override
    {
        // QMessageBox sizes itself anew when it is laid out again and each
        // time it is shown, also by a request to maximise it or make it
        // normal again: it would shrink a maximised box, or one the
        // compositor has not yet made normal, which the compositor refuses.
        if (m_free) {
            if (event->type() == QEvent::Resize)
                m_stretched = windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen);
            if (m_stretched && event->type() == QEvent::LayoutRequest)
                return QDialog::event(event);
        }
        const bool handled = QMessageBox::event(event);
        if (m_free && (minimumSize() != QSize(0, 0) || maximumSize() != kFree)) {
            setMinimumSize(0, 0);
            setMaximumSize(kFree);
        }
        return handled;
    }

    void showEvent(QShowEvent* event) override
    {
        if (m_free && m_shown) {
            QDialog::showEvent(event);
            return;
        }
        m_shown = true;
        QMessageBox::showEvent(event);
    }

private:
    static constexpr QSize kFree{QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
    bool m_free = false;
    bool m_stretched = false; // at a size the compositor gave
    bool m_shown = false;
};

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
    Box box(QApplication::activeWindow());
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
    box.decorate();
    // Last: setting the icon or the buttons lays the box out anew.
    keepTitleWhole(box);
    const int result = box.exec();
    if (buttons == BoxButtons::YesNo)
        return result == QMessageBox::Yes ? kAnswerYes : kAnswerNo;
    return kAnswerOk;
}

} // namespace kelvaro
