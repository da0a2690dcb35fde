#pragma once

#include <QObject>
#include <functional>

namespace kelvaro {

// Refuses typed characters of a text box: each key that produces a
// character is passed as its character code (Backspace as 8) to the test;
// a refused key is answered with the system beep and never reaches the box.
// Keys without a character (arrows, Delete, Tab) pass untouched.
class KeyPressFilter : public QObject
{
public:
    using Allowed = std::function<bool(int keyAscii)>;

    KeyPressFilter(Allowed allowed, QObject* parent);

    // The character codes of the dialog's two filters.
    static bool outsideNumberKey(int keyAscii);
    static bool waitTimeKey(int keyAscii);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Allowed m_allowed;
};

} // namespace kelvaro
