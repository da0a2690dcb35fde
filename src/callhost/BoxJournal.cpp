// SPDX-License-Identifier: GPL-3.0-or-later
#include "callhost/BoxJournal.h"

namespace kelvaro {

// Notes each box before passing it on, so the journal already holds it while the front's show()
// runs; the front's answer goes back unchanged.
qint16 BoxJournal::show(const QString& title, const QString& text, BoxIcon icon, BoxButtons buttons)
{
    m_shown.append({title, text, icon, buttons});
    return m_front.show(title, text, icon, buttons);
}

const ShownBox* BoxJournal::decidingBox() const
{
    for (const ShownBox& box : m_shown)
        if (box.icon == BoxIcon::Information)
            return &box;
    // The pointer aims into m_shown, so a later show() may invalidate it.
    return m_shown.isEmpty() ? nullptr : &m_shown.last();
}

} // namespace kelvaro
