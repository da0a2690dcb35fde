// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "boxes/Boxes.h"

namespace kelvaro {

// Boxes on QMessageBox, centred on the program's active window.
class MessageBoxes : public Boxes
{
public:
    qint16 show(const QString& title, const QString& text, BoxIcon icon,
                BoxButtons buttons) override;

    // The text as QMessageBox needs it: each carriage return a line break.
    static QString displayText(const QString& text);
};

} // namespace kelvaro
