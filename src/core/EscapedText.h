// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QChar>
#include <QString>
#include <QStringView>

namespace kelvaro {

// A value that came from outside (a mail, the mail system's arguments, the
// command line) as it may be written to the system log, standard error or
// a JSON record: every control character (C0, DEL, C1) as \xHH and a
// backslash as \\, so that no value ends a log line, forges a second one or
// speaks to a terminal, and the escape cannot be mistaken for the text.
// Escape where a value is written, once: a value kept in a record stays
// as it came.
QString escapedText(QStringView text);
// The same for a text of the system's own that quotes outside text, a
// message box's: its line break (CR) stays one, for the front to show.
QString escapedText(QStringView text, QChar lineBreak);

} // namespace kelvaro
