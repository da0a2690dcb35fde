// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace kelvaro {

// Who may open a device file, and what would let this user in when they
// may not: the owning group to join, or a new login after joining it.
struct DeviceAccess
{
    QString path;
    int error = 0; // the system's error when the file cannot be looked at
    bool characterDevice = false;
    uint major = 0;
    uint minor = 0;
    uint mode = 0; // type and permission bits
    uint uid = 0;
    uint gid = 0;
    QString owner; // names, or the numbers when the system has no name
    QString group;
    QString user;         // this user
    bool mayOpen = false; // for reading and writing, as this process
    // The user is in the owning group in the group database, and this
    // process has that group too.
    bool inGroup = false;
    bool inSessionGroups = false;

    static DeviceAccess of(const QString& path);
    // The user's name, or the number when the system has none.
    static QString userName(uint uid);

    // "crw-rw---- root dialout".
    QString permissionsText() const;
    // What lets this user in; "" when the file itself is not what keeps
    // them out (a folder on the way, an access list).
    QString hint() const;
    static QString hint(uint mode, const QString& owner, const QString& group, const QString& user,
                        bool inGroup, bool inSessionGroups);
};

} // namespace kelvaro
