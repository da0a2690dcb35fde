// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "boxes/Boxes.h"

#include <QString>

class QTextStream;

namespace kelvaro {

// Message boxes on a terminal: each box is one line on standard error, its
// title and text with every CR turned into a space and any other control
// character escaped, and is answered at once. A question is answered "no":
// the modem pool answers the call's only one, whether to close a port
// another program holds, before it gets here.
class ConsoleBoxes : public Boxes
{
public:
    // Whether a box is a line of its own (the mail mode says only its
    // record).
    enum class Lines { Boxes, None };

    // Each line starts with the prefix (for a dry run).
    explicit ConsoleBoxes(QTextStream& err, QString prefix = QString(), Lines lines = Lines::Boxes);

    qint16 show(const QString& title, const QString& text, BoxIcon icon,
                BoxButtons buttons) override;

    // One line as shown on standard error, without the prefix.
    static QString line(const QString& title, const QString& text);

    Lines lines() const { return m_lines; }

private:
    QTextStream& m_err;
    QString m_prefix;
    Lines m_lines;
};

} // namespace kelvaro
