// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "support/TestConfigHome.h"

#include <QSettings>
#include <QStringList>

namespace kelvaro::test {

// Changes the store behind the program's back, as a hand edit or the
// cleanup tool would: "Section/Key=value" writes a key, "-Section/Key"
// removes it.
inline void applyStoreChanges(const QStringList& changes)
{
    QSettings raw(storeFile(), QSettings::IniFormat);
    for (const QString& change : changes) {
        if (change.startsWith(u'-')) {
            raw.remove(change.mid(1));
        } else {
            const qsizetype eq = change.indexOf(u'=');
            raw.setValue(change.left(eq), change.mid(eq + 1));
        }
    }
    raw.sync();
}

} // namespace kelvaro::test
