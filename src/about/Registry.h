// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace kelvaro {

// The few registry calls the about box makes, as advapi32 offers them:
// results are Win32 error codes, 0 for success.
class Registry
{
public:
    using Handle = quintptr;

    static constexpr quint32 kLocalMachine = 0x80000002u;
    // Query value, enumerate subkeys, notify, read control.
    static constexpr quint32 kKeyRead = 0x20019u;
    static constexpr quint32 kTypeString = 1;
    static constexpr quint32 kTypeNumber = 4;
    static constexpr long kSuccess = 0;

    virtual ~Registry() = default;
    virtual long openKey(quint32 root, const QString& subKey, quint32 access, Handle& key) = 0;
    // Fills data (its size is the buffer's) and type from the named value.
    virtual long queryValue(Handle key, const QString& valueName, quint32& type,
                            QByteArray& data) = 0;
    virtual long closeKey(Handle key) = 0;
};

} // namespace kelvaro
