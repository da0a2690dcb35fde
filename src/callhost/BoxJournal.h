// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "boxes/Boxes.h"

#include <QList>
#include <QString>

namespace kelvaro {

// One message box as it was shown.
struct ShownBox
{
    QString title;
    QString text;
    BoxIcon icon;
    BoxButtons buttons;
};

// Passes every box to the front's boxes and keeps it, for the run's
// record.
class BoxJournal : public Boxes
{
public:
    explicit BoxJournal(Boxes& front) : m_front(front) {}

    qint16 show(const QString& title, const QString& text, BoxIcon icon,
                BoxButtons buttons) override;

    const QList<ShownBox>& shown() const { return m_shown; }
    // The box that told how things ended: the completion box of a sent
    // message, otherwise the last one.
    const ShownBox* decidingBox() const;

private:
    Boxes& m_front;
    QList<ShownBox> m_shown;
};

} // namespace kelvaro
