// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/ChoiceList.h"

#include <QAbstractItemView>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QTimer>
#include <QWheelEvent>

namespace kelvaro {

ChoiceList::ChoiceList(QWidget* parent) : QComboBox(parent)
{
    connect(this, &QComboBox::currentIndexChanged, this, &ChoiceList::indexChanged);
}

void ChoiceList::indexChanged(int index)
{
    emit choiceChanged(index);
    if (m_browsing) {
        m_unsettled = true;
        return;
    }
    m_unsettled = false;
    m_settled = index;
    emit choiceSettled(index);
}

void ChoiceList::settle()
{
    if (!m_unsettled)
        return;
    m_unsettled = false;
    if (currentIndex() == m_settled)
        return;
    m_settled = currentIndex();
    emit choiceSettled(m_settled);
}

void ChoiceList::hidePopup()
{
    QComboBox::hidePopup();
    // An item picked from the list is set only after the list has closed;
    // that choice, not the one browsed to before, is the settled one.
    QTimer::singleShot(0, this, &ChoiceList::settle);
}

void ChoiceList::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        settle();
        // Left to the window, as a list without typing does.
        event->ignore();
        return;
    default:
        break;
    }
    // Keys handled while the list is open pick from it.
    const bool closed = !view()->isVisible();
    m_browsing = closed;
    QComboBox::keyPressEvent(event);
    m_browsing = false;
}

void ChoiceList::wheelEvent(QWheelEvent* event)
{
    m_browsing = true;
    QComboBox::wheelEvent(event);
    m_browsing = false;
}

void ChoiceList::focusOutEvent(QFocusEvent* event)
{
    QComboBox::focusOutEvent(event);
    // The open list takes the focus (it settles when it closes), and
    // another program's window is no choice made here.
    if (view()->isVisible() || event->reason() == Qt::PopupFocusReason ||
        event->reason() == Qt::ActiveWindowFocusReason)
        return;
    settle();
}

} // namespace kelvaro
