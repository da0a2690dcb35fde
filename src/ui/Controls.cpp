// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Controls.h"

#include <QColor>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>

namespace kelvaro {

QLabel* makeLabel(QWidget* parent, const QString& name, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

QGroupBox* makeFrame(QWidget* parent, const QString& name, const QString& caption)
{
    auto* frame = new QGroupBox(caption, parent);
    frame->setObjectName(name);
    // Blanks padding the caption stay in what is drawn but are left out of the spoken name.
    frame->setAccessibleName(caption.trimmed());
    return frame;
}

void nameEditableField(QComboBox* field, const QString& name)
{
    field->setAccessibleName(name);
    // lineEdit() is null while the box is not editable, so make it editable first or the inner
    // field goes unnamed.
    if (QLineEdit* text = field->lineEdit())
        text->setAccessibleName(name);
}

namespace {

// Styles draw the frame only in a window marked as having seen the keyboard
// move the focus, and Qt clears that mark each time the window is shown.
class FocusFrameFromTheStart : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The parent is the window the filter was made for, which also makes the cast valid.
        // Setting the mark at every Show restores it after a hide and show again.
        if (event->type() == QEvent::Show && watched == parent())
            static_cast<QWidget*>(watched)->setAttribute(Qt::WA_KeyboardFocusChange);
        // The event is only observed; returning true would keep the window from handling its own
        // Show.
        return false;
    }
};

} // namespace

void showFocusFrameFromTheStart(QWidget* window)
{
    // The window owns the filter, so both go together, and eventFilter relies on this parent to
    // recognise its window.
    window->installEventFilter(new FocusFrameFromTheStart(window));
}

void pressFocusedButtonWithEnter(QWidget* window)
{
    // The search goes through all levels, so buttons inside frames are included.
    for (QPushButton* button : window->findChildren<QPushButton*>())
        button->setAutoDefault(true);
    showFocusFrameFromTheStart(window);
}

void setTextColour(QLabel* label, const QColor& colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

} // namespace kelvaro
