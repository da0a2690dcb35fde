// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace kelvaro {

struct CallResult;

// The exit statuses of kelvaro-send, after sysexits.h, so that a mail
// system or a monitoring tool can tell "try again later" from "never works".
namespace exitstatus {

inline constexpr int kSent = 0;         // EX_OK
inline constexpr int kUsage = 64;       // EX_USAGE: the command line is wrong
inline constexpr int kData = 65;        // EX_DATAERR: message or number cannot be sent
inline constexpr int kUnavailable = 69; // EX_UNAVAILABLE: the port cannot be used
inline constexpr int kSoftware = 70;    // EX_SOFTWARE: a failure that should never happen
inline constexpr int kTemporary = 75;   // EX_TEMPFAIL: busy port, lost device, modem failure
inline constexpr int kConfig = 78;      // EX_CONFIG: a stored setting refused, store unusable

// How a call's end is told to the caller.
int ofCall(const CallResult& result);

// A short word for the record: "sent", "port-busy", "step-failed", ...
QString outcomeOf(const CallResult& result);

} // namespace exitstatus

} // namespace kelvaro
