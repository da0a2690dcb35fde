// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLoggingCategory>

namespace kelvaro {

// The send call's diagnostics ("kelvaro.call"): a port failure's device and
// the system's reason, as a warning. The call never prints; each host
// decides what of this reaches its standard error (QT_LOGGING_RULES
// overrides it).
Q_DECLARE_LOGGING_CATEGORY(lcCall)

} // namespace kelvaro
