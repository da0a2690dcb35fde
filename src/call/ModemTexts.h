// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace kelvaro {

// The line settings a call opens the port with; a device check opens it
// the same way, so that what it sees is what a call would.
inline const QString kCallLineSettings = QStringLiteral("2400,N,8,1");

// Result codes the modem ends a reply with, each with its CR.
inline const QString kOkToken = QStringLiteral("OK\r");
inline const QString kNoCarrierToken = QStringLiteral("NO CARRIER\r");
inline const QString kErrorToken = QStringLiteral("ERROR\r");

} // namespace kelvaro
