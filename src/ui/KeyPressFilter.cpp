// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/KeyPressFilter.h"

#include "settings/SettingRules.h"
#include "ui/Beep.h"

#include <QKeyEvent>

namespace kelvaro {

// Turns key presses into character codes and asks a caller's test about each, before the watched
// text box sees the key. typedCharacters() sorts the key: named control keys first, then
// modifiers, then the key's own text. eventFilter() swallows the press at the first refused code
// and otherwise hands the event on.
std::optional<QString> KeyPressFilter::typedCharacters(const QKeyEvent& key)
{
    const Qt::KeyboardModifiers mods = key.modifiers();
    switch (key.key()) {
    case Qt::Key_Backspace:
        return QString(QChar(kBackspace));
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return QString(QChar(13));
    case Qt::Key_Escape:
        return QString(QChar(27));
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Delete:
        return std::nullopt;
    default:
        break;
    }
    if (mods & Qt::AltModifier)
        return std::nullopt;
    // Qt's letter keys run in order from A to Z, so Ctrl+A maps to 1 and Ctrl+C to 3; Ctrl+H gives
    // 8, the same code as Backspace.
    if ((mods & Qt::ControlModifier) && key.key() >= Qt::Key_A && key.key() <= Qt::Key_Z)
        return QString(QChar(char16_t(key.key() - Qt::Key_A + 1)));
    if (key.text().isEmpty())
        return std::nullopt;
    return key.text();
}

KeyPressFilter::KeyPressFilter(Allowed allowed, QObject* parent)
    : QObject(parent), m_allowed(std::move(allowed))
{
}

bool KeyPressFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const std::optional<QString> typed = typedCharacters(*static_cast<QKeyEvent*>(event));
        if (typed) {
            for (const QChar c : *typed) {
                if (!m_allowed(c.unicode())) {
                    systemBeep();
                    return true;
                }
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace kelvaro
