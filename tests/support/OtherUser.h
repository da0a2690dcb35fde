// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <sys/types.h>
#include <vector>

namespace kelvaro::test {

// The unprivileged user that tests run as root hand their programs to.
inline constexpr uid_t kNobodyUid = 65534;
inline constexpr gid_t kNobodyGid = 65534;

// The first folder on the way to `path` (path itself included, when it is
// a folder) that other users may not enter, or "" when they may reach it.
// Root's home or a `mktemp -d` folder is one such: a test that hands files
// to another user must skip, naming it, rather than fail.
QString folderClosedToOthers(const QString& path);

// While it lives, this process acts as nobody (effective ids, no
// supplementary groups), so checks of ownership and access see that user.
// Only root can; otherwise it changes nothing and active() is false.
class AsNobody
{
public:
    AsNobody();
    ~AsNobody();
    AsNobody(const AsNobody&) = delete;
    AsNobody& operator=(const AsNobody&) = delete;
    bool active() const { return m_active; }

private:
    bool m_active = false;
    std::vector<gid_t> m_groups;
};

// A copy of a program of the build tree that other users may run: the
// program and the libraries it loads from the build tree go into `folder`
// (made readable and enterable by all); run it with LD_LIBRARY_PATH set to
// that folder. Returns the copy's path, or "" with the reason.
QString copyProgramForOthers(const QString& program, const QString& folder,
                             QString* reason = nullptr);

} // namespace kelvaro::test
