// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace kelvaro {

// The name both programs keep their files under: the settings store
// "Pirouna.conf" and the send log's folder "Pirouna".
inline constexpr const char* kOrganisation = "Pirouna";

} // namespace kelvaro
