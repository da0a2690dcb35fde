// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <array>

namespace kelvaro {

// What the message check hands to the send call. Part of the program-wide
// state; kept apart so the encoder needs nothing else of it.
struct MessageResults
{
    static constexpr int kCodeCount = 66; // indices 0..65, 0 never used

    QString MessageCheckResult;
    QString MessageMode;
    std::array<QString, kCodeCount> MessageCodes;
};

inline constexpr const char* kEndMessageOk = "End-Message OK";
inline constexpr const char* kEndMessageFull = "End-Message Full";

} // namespace kelvaro
