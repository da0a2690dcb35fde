// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "message/MessageResults.h"

namespace kelvaro {

// Checks a short message and turns it into the dial strings of a send call.
// On success MessageCheckResult is "Nothing" and MessageMode / MessageCodes
// hold the result; a refused text only sets MessageCheckResult to the
// reason and leaves the last accepted results alone.
void EncodeMessage(const QString& messageText, MessageResults& results);

// The refusal text for a character that is not in the code table.
QString badCharacterText(QChar c);

} // namespace kelvaro
