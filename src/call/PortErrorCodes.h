// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>

namespace kelvaro {

// Every failure code the modem port reports. 8002 and 8005 have meanings of
// their own for the send call; the others are only shown with their number.
inline constexpr int kPortInvalid = 8002;     // no such port: no device at that path
inline constexpr int kPortInUse = 8005;       // another program holds it or its lock file
inline constexpr int kPortNoAccess = 8101;    // the device file may not be opened by this user
inline constexpr int kPortOpenFailed = 8102;  // opening failed for another reason
inline constexpr int kPortNotOpen = 8103;     // read, write or discard on a closed port
inline constexpr int kPortWriteFailed = 8104; // the device refused written data
inline constexpr int kPortReadFailed = 8105;  // reading from the device failed
inline constexpr int kPortDeviceLost = 8106;  // the device went away during the call
inline constexpr int kPortBadSettings = 8107; // line settings not understood or refused

struct PortErrorCode
{
    int code;
    const char* meaning;
};

inline constexpr std::array<PortErrorCode, 9> kPortErrorCodes{{
    {kPortInvalid, "invalid port number: the device does not exist"},
    {kPortInUse, "port already open: held by another program or its lock file"},
    {kPortNoAccess, "permission denied on the device file"},
    {kPortOpenFailed, "the device could not be opened"},
    {kPortNotOpen, "the port is not open"},
    {kPortWriteFailed, "writing to the device failed"},
    {kPortReadFailed, "reading from the device failed"},
    {kPortDeviceLost, "the device went away"},
    {kPortBadSettings, "line settings not understood or refused by the device"},
}};

// The meaning of a code of the table, or "" for a code not in it.
constexpr const char* portErrorMeaning(int code)
{
    for (const auto& entry : kPortErrorCodes)
        if (entry.code == code)
            return entry.meaning;
    return "";
}

// What a failure code says of the device.
enum class PortFailureKind {
    CannotBeUsed, // missing, denied, cannot be opened or set up
    InUse,        // held by another program
    FailedInUse,  // failed while the call was using it
    NotAPortCode,
};

constexpr PortFailureKind portFailureKind(int code)
{
    switch (code) {
    case kPortInvalid:
    case kPortNoAccess:
    case kPortOpenFailed:
    case kPortBadSettings:
        return PortFailureKind::CannotBeUsed;
    case kPortInUse:
        return PortFailureKind::InUse;
    case kPortNotOpen:
    case kPortWriteFailed:
    case kPortReadFailed:
    case kPortDeviceLost:
        return PortFailureKind::FailedInUse;
    default:
        return PortFailureKind::NotAPortCode;
    }
}

} // namespace kelvaro
