// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QTemporaryDir>

namespace kelvaro::test {

// A small tmpfs of its own on a fresh folder, for as long as the object
// lives: a file system that can be filled up or made read-only, which no
// file permission can stand in for when the tests run as root. Tests that
// use one are declared with LOCKS mount. mounted() is false where the test
// may not mount (not root, or a container without the right).
class TmpfsMount
{
public:
    explicit TmpfsMount(qint64 bytes);
    ~TmpfsMount();
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;

    bool mounted() const { return m_mounted; }
    // Why it could not be mounted.
    QString error() const { return m_error; }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }
    // What is written from now on fails with EROFS.
    bool remountReadOnly();
    // Fills the file system up with a file of that name, leaving nothing.
    bool fill(const QString& name);

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    QString m_error;
};

} // namespace kelvaro::test
