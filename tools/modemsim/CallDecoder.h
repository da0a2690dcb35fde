// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "modemsim/CallRecord.h"

namespace kelvaro::modemsim {

// The message centre's reading of a call: the first dial is the centre, the
// second the destination, and everything keyed after them one stream of
// digits: the setup codes "##99#", the mode, the message codes and the end
// code "1".
class CallDecoder
{
public:
    static CallRecord decode(const std::vector<Dial>& dials);
};

} // namespace kelvaro::modemsim
