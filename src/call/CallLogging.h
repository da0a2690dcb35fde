// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLoggingCategory>

// What the send call has to say beyond its boxes and CallResult, for the
// host to show or not (QT_LOGGING_RULES="kelvaro.call.warning=false").
Q_DECLARE_LOGGING_CATEGORY(lcCall)
