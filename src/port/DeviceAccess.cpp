// SPDX-License-Identifier: GPL-3.0-or-later
#include "port/DeviceAccess.h"

#include <QFile>
#include <algorithm>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace kelvaro {

namespace {

// Finds out whether this process may read and write a device file, and words what would let the
// user in. DeviceAccess::of() fills the record from one stat() of the path and from two separate
// group checks: the group database shows what a new login would get, the process's own groups what
// holds now. hint() compares the two to tell a missing membership from a login that is too old.
// User and group names fall back to the number when the lookup finds none.
QString groupName(gid_t gid)
{
    if (const group* gr = ::getgrgid(gid))
        return QString::fromLocal8Bit(gr->gr_name);
    return QString::number(gid);
}

bool inGroupDatabase(uid_t uid, gid_t gid)
{
    const passwd* pw = ::getpwuid(uid);
    if (!pw)
        return false;
    if (pw->pw_gid == gid)
        return true;
    const QByteArray name(pw->pw_name);
    int count = 64;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    // When 64 entries are too few, the call fails and leaves the number needed in count, so the
    // second try has room.
    if (::getgrouplist(name.constData(), pw->pw_gid, groups.data(), &count) < 0) {
        groups.resize(static_cast<size_t>(count));
        if (::getgrouplist(name.constData(), pw->pw_gid, groups.data(), &count) < 0)
            return false;
    }
    // Drops the unused entries. They are zero and would otherwise match gid 0, making any user
    // look like a member of root's group.
    groups.resize(static_cast<size_t>(count));
    return std::find(groups.begin(), groups.end(), gid) != groups.end();
}

bool inProcessGroups(gid_t gid)
{
    // The effective group is checked by itself, because getgroups() need not include it.
    if (::getegid() == gid)
        return true;
    // A size of 0 only asks for the number of groups.
    const int count = ::getgroups(0, nullptr);
    if (count <= 0)
        return false;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    const int got = ::getgroups(count, groups.data());
    // A failed call returns -1, which must not become a huge size; it leaves an empty list
    // instead.
    groups.resize(static_cast<size_t>(std::max(got, 0)));
    return std::find(groups.begin(), groups.end(), gid) != groups.end();
}

} // namespace

QString DeviceAccess::userName(uint uid)
{
    if (const passwd* pw = ::getpwuid(uid))
        return QString::fromLocal8Bit(pw->pw_name);
    return QString::number(uid);
}

DeviceAccess DeviceAccess::of(const QString& path)
{
    DeviceAccess access;
    access.path = path;
    access.user = userName(::geteuid());
    const QByteArray name = QFile::encodeName(path);
    struct stat st = {};
    if (::stat(name.constData(), &st) != 0) {
        // Read straight after stat(), before another call can change errno. The fields not yet set
        // keep their defaults, so mayOpen stays false.
        access.error = errno;
        return access;
    }
    access.characterDevice = S_ISCHR(st.st_mode);
    access.major = ::major(st.st_rdev);
    access.minor = ::minor(st.st_rdev);
    access.mode = st.st_mode;
    access.uid = st.st_uid;
    access.gid = st.st_gid;
    access.owner = userName(st.st_uid);
    access.group = groupName(st.st_gid);
    // AT_EACCESS checks with the effective ids, as open() would; without it the real ids would
    // count, which differ in a set-uid program.
    access.mayOpen = ::faccessat(AT_FDCWD, name.constData(), R_OK | W_OK, AT_EACCESS) == 0;
    access.inGroup = inGroupDatabase(::geteuid(), st.st_gid);
    access.inSessionGroups = inProcessGroups(st.st_gid);
    return access;
}

QString DeviceAccess::permissionsText() const
{
    QString text;
    text += S_ISCHR(mode) ? u'c' : S_ISDIR(mode) ? u'd' : S_ISREG(mode) ? u'-' : u'?';
    const char* letters = "rwxrwxrwx";
    // The mask moves from the owner's read bit down to the others' execute bit, so 0660 gives
    // "rw-rw----".
    for (int bit = 0; bit < 9; ++bit)
        text += (mode & (0400u >> bit)) ? QChar::fromLatin1(letters[bit]) : u'-';
    return text + u' ' + owner + u' ' + group;
}

QString DeviceAccess::hint() const
{
    if (error != 0 || mayOpen)
        return QString();
    return hint(mode, owner, group, user, inGroup, inSessionGroups);
}

QString DeviceAccess::hint(uint mode, const QString& owner, const QString& group,
                           const QString& user, bool inGroup, bool inSessionGroups)
{
    // The group needs both bits, as mayOpen asks for reading and writing. With mode 0640 joining
    // the group would not help, so the text about the owner is used.
    if ((mode & 060) == 060) {
        if (inSessionGroups)
            return QString();
        if (inGroup)
            return QStringLiteral("%1 is in group %2, but this login is not yet: log in again")
                .arg(user, group);
        return QStringLiteral("members of group %1 may open it: usermod -aG %1 %2, then log "
                              "in again")
            .arg(group, user);
    }
    // The mask removes the file type, so a character device with rw for its owner alone shows as
    // 0600.
    return QStringLiteral("only its owner %1 may open it (mode %2)")
        .arg(owner)
        .arg(mode & 07777, 4, 8, QLatin1Char('0'));
}

} // namespace kelvaro
