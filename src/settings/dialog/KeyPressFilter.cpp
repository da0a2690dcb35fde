/*
 * Screens key presses before the watched box sees them. eventFilter turns a press into a character
 * code with keyAsciiOf, puts it to the test given at construction and, when that says no, beeps
 * and swallows the event. The static tests are ready-made rules of the kind the constructor takes.
 */
#include "KeyPressFilter.h"

#include "Beep.h"

#include <QKeyEvent>

namespace kelvaro {

namespace {

constexpr int kBackspace = 8;

bool isDigit(int keyAscii)
{
    return keyAscii >= '0' && keyAscii <= '9';
}

// The character code a key press types, or -1 for a key that types none.
int keyAsciiOf(const QKeyEvent* event)
{
    // Backspace gets its code by key, whatever text the event carries, so a test has to let 8
    // through or the user can't delete with it.
    switch (event->key()) {
    case Qt::Key_Backspace:
        return kBackspace;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return -1; // moves the focus, types nothing
    default:
        break;
    }
    const QString text = event->text();
    if (text.isEmpty())
        return -1;
    return text.at(0).unicode();
}

} // namespace

// The test must be callable: an empty one would throw at the first key that produces a character.
KeyPressFilter::KeyPressFilter(Allowed allowed, QObject* parent)
    : QObject(parent), m_allowed(std::move(allowed))
{
}

bool KeyPressFilter::outsideNumberKey(int keyAscii)
{
    return isDigit(keyAscii) || keyAscii == ',' || keyAscii == '#' || keyAscii == '*' ||
           keyAscii == kBackspace;
}

bool KeyPressFilter::waitTimeKey(int keyAscii)
{
    return isDigit(keyAscii) || keyAscii == kBackspace;
}

bool KeyPressFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int keyAscii = keyAsciiOf(static_cast<QKeyEvent*>(event));
        if (keyAscii >= 0 && !m_allowed(keyAscii)) {
            systemBeep();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace kelvaro
