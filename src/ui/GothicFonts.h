// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>

namespace kelvaro {

// The windows name the Japanese Windows fonts "ＭＳ ゴシック" and
// "ＭＳ Ｐゴシック"; elsewhere they are mapped to the IPA or Noto fonts.
// Safe to call more than once.
void registerGothicFonts();

// "ＭＳ ゴシック" (fixed pitch) and "ＭＳ Ｐゴシック" (proportional).
QFont gothicFont(qreal pointSize);
QFont pGothicFont(qreal pointSize);

} // namespace kelvaro
