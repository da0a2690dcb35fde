// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/FrameLook.h"

#include <QString>
#include <QWidget>

namespace kelvaro {

void applyFrameLook(QWidget* window)
{
    window->setStyleSheet(
        QStringLiteral("QGroupBox { border: 1px solid palette(mid); border-radius: 2px;"
                       " margin-top: 0.6em; }"
                       "QGroupBox::title { subcontrol-origin: margin; left: 6px;"
                       " padding: 0 2px; }"));
}

} // namespace kelvaro
