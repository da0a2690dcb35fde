// SPDX-License-Identifier: GPL-3.0-or-later
#include "call/MessageCentres.h"

namespace kelvaro {

const QStringList& messageCentres()
{
    // The gap inside two-character region names is a full-width space.
    static const QStringList centres = {
        QStringLiteral("北海道(030-77-161)"),     QStringLiteral("東\u3000北(030-75-161)"),
        QStringLiteral("北\u3000陸(030-76-161)"), QStringLiteral("関\u3000西(030-70-161)"),
        QStringLiteral("中\u3000国(030-74-161)"), QStringLiteral("四\u3000国(030-78-161)"),
        QStringLiteral("九\u3000州(030-73-161)"), QStringLiteral("沖\u3000縄(030-79-161)"),
        QStringLiteral("携\u3000帯(161)"),
    };
    return centres;
}

} // namespace kelvaro
