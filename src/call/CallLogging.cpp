// SPDX-License-Identifier: GPL-3.0-or-later
#include "call/CallLogging.h"

Q_LOGGING_CATEGORY(lcCall, "kelvaro.call", QtInfoMsg)
