// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class QKeyEvent;

namespace kelvaro {

// Refuses typed characters of a text box: each key that produces a
// character is passed as its character code (Backspace as 8) to the test;
// a refused key is answered with the system beep and never reaches the box.
// Keys without a character (arrows, Delete, Tab, access keys) pass untouched.
class KeyPressFilter : public QObject
{
    Q_OBJECT

public:
    using Allowed = std::function<bool(int keyAscii)>;

    KeyPressFilter(Allowed allowed, QObject* parent);

    // The characters a key brings, as a key-press handler sees them: back
    // space, Enter, Escape and Ctrl+letter as control characters. Keys that
    // bring none (arrows, Delete, Tab, function keys, access keys) give
    // nothing and are left to the box.
    static std::optional<QString> typedCharacters(const QKeyEvent& key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Allowed m_allowed;
};

} // namespace kelvaro
