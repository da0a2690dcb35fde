// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringView>

namespace kelvaro {

// A value that came from outside (a mail, the mail system's arguments, the
// command line) as it may be written to the system log, standard error or
// a JSON record: every control character (C0, DEL, C1) as \xHH and a
// backslash as \\, so that no value ends a log line, forges a second one or
// speaks to a terminal, and the escape cannot be mistaken for the text.
QString escapedText(QStringView text);

} // namespace kelvaro
