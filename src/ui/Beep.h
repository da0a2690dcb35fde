// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

namespace kelvaro {

// The system beep of refused keys and palette clicks. Tests install their
// own handler to tell that something was refused.
void systemBeep();
// Replaces the beep; an empty function restores the real one.
void setBeepHandler(std::function<void()> handler);

} // namespace kelvaro
