// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "about/Registry.h"

namespace kelvaro {

// The registry of Windows through advapi32 (ANSI calls, as the values are
// read as bytes in the system's code page).
class WindowsRegistry : public Registry
{
public:
    long openKey(quint32 root, const QString& subKey, quint32 access, Handle& key) override;
    long queryValue(Handle key, const QString& valueName, quint32& type, QByteArray& data) override;
    long closeKey(Handle key) override;
};

} // namespace kelvaro
