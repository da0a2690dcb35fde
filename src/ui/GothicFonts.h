// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>

namespace kelvaro {

// The windows are laid out for the Japanese Windows fonts "ＭＳ ゴシック"
// and "ＭＳ Ｐゴシック"; where those are not installed the IPA or Noto
// fonts stand in. Safe to call more than once.
void registerGothicFonts();

// "ＭＳ ゴシック" (fixed pitch) and "ＭＳ Ｐゴシック" (proportional), each
// named by the family that is installed to draw it: the Windows font, or
// its first installed stand-in (IPAGothic, IPAPGothic, Noto Sans CJK JP).
// Naming a family the system has spares Qt a search through fontconfig
// for every size and script of one it does not know, which was most of
// what the main window took to come up. Needs the application.
QFont gothicFont(qreal pointSize);
QFont pGothicFont(qreal pointSize);

} // namespace kelvaro
