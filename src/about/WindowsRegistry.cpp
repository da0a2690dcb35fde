// SPDX-License-Identifier: GPL-3.0-or-later
#include "about/WindowsRegistry.h"

#ifdef Q_OS_WIN

#include <windows.h>

namespace kelvaro {

namespace {

// Predefined roots are 32-bit values that Windows sign-extends to a handle.
HKEY rootHandle(quint32 root)
{
    // The step through the signed LONG makes the difference in a 64-bit program: 0x80000002
    // becomes 0xFFFFFFFF80000002 and not 0x0000000080000002.
    return reinterpret_cast<HKEY>(static_cast<LONG_PTR>(static_cast<LONG>(root)));
}

} // namespace

long WindowsRegistry::openKey(quint32 root, const QString& subKey, quint32 access, Handle& key)
{
    HKEY opened = nullptr;
    const QByteArray name = subKey.toLocal8Bit();
    const LONG result = RegOpenKeyExA(rootHandle(root), name.constData(), 0, access, &opened);
    // Written whatever the result, so the caller's key never keeps an earlier handle.
    key = reinterpret_cast<Handle>(opened);
    return result;
}

long WindowsRegistry::queryValue(Handle key, const QString& valueName, quint32& type,
                                 QByteArray& data)
{
    DWORD valueType = 0;
    // Goes in as the room in data and comes back as the byte count. That count is not passed on:
    // data keeps its size, and the caller looks for the terminator.
    DWORD size = DWORD(data.size());
    const QByteArray name = valueName.toLocal8Bit();
    const LONG result = RegQueryValueExA(reinterpret_cast<HKEY>(key), name.constData(), nullptr,
                                         &valueType, reinterpret_cast<LPBYTE>(data.data()), &size);
    type = valueType;
    return result;
}

long WindowsRegistry::closeKey(Handle key)
{
    return RegCloseKey(reinterpret_cast<HKEY>(key));
}

} // namespace kelvaro

#endif
