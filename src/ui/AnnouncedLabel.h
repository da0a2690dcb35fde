// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLabel>

namespace kelvaro {

// A label for progress that a screen reader announces each time its text
// changes, wherever the focus is. To a screen reader it is a notification
// named by its text, shown anew with every text: Orca speaks a
// notification when it is shown, while it presents a change of a name only
// on the focused control (and not at all with the object Qt 6.4 sends
// with the change).
class AnnouncedLabel : public QLabel
{
    Q_OBJECT

public:
    AnnouncedLabel(const QString& text, QWidget* parent);

    // Shows the text and announces it, unless it is the text already shown.
    void announce(const QString& text);

    static void installAccessibility();
};

} // namespace kelvaro
