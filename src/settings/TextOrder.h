// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace kelvaro {

// Text order of the stored settings: UTF-16 code unit by code unit, a text
// that is the beginning of a longer one first. So "10" lies between "1" and
// "8", and "" lies below "0".
bool textBefore(const QString& a, const QString& b);
bool textAfter(const QString& a, const QString& b);

} // namespace kelvaro
