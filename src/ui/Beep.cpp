// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Beep.h"

#include <QApplication>

namespace kelvaro {

namespace {

// Shared by systemBeep and setBeepHandler through the reference; as a local static it exists,
// empty, from first use, whichever of them runs first.
std::function<void()>& beepHandler()
{
    static std::function<void()> handler;
    return handler;
}

} // namespace

void systemBeep()
{
    if (beepHandler())
        beepHandler()();
    else
        QApplication::beep();
}

void setBeepHandler(std::function<void()> handler)
{
    beepHandler() = std::move(handler);
}

} // namespace kelvaro
