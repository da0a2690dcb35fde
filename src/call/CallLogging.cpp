// SPDX-License-Identifier: GPL-3.0-or-later
#include "call/CallLogging.h"

namespace kelvaro {

Q_LOGGING_CATEGORY(lcCall, "kelvaro.call")

} // namespace kelvaro
