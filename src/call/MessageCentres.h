// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

namespace kelvaro {

// The nine message centres in the order of the main window's list, each
// "region(telephone number)"; the list position is what the store keeps.
// SendRequest::centreNumber() takes the number out of an entry.
const QStringList& messageCentres();

} // namespace kelvaro
