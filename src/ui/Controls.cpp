// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Controls.h"

#include <QColor>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>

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
    frame->setAccessibleName(caption.trimmed());
    return frame;
}

void nameEditableField(QComboBox* field, const QString& name)
{
    field->setAccessibleName(name);
    if (QLineEdit* text = field->lineEdit())
        text->setAccessibleName(name);
}

void showFocusFrameFromTheStart(QWidget* window)
{
    // Styles draw the frame only in a window that has seen the keyboard
    // move the focus; Qt never clears the mark again.
    window->setAttribute(Qt::WA_KeyboardFocusChange);
}

void setTextColour(QLabel* label, const QColor& colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

} // namespace kelvaro
