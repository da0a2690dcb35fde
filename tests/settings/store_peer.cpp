// SPDX-License-Identifier: GPL-3.0-or-later
// A second program on the current user's store:
//   store_peer write SECTION KEY VALUE | read SECTION KEY DEFAULT | deleteall
//   store_peer recent NUMBER...   (after standard input closes, each number
//                                  as a completed call puts it in the list)
//   store_peer hold               (takes the recent list's update lock, says
//                                  "held", and keeps it until standard input
//                                  closes)
#include "call/RecentNumbers.h"
#include "settings/SettingsStore.h"
#include "settings/StoreFiles.h"
#include "state/SharedState.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    kelvaro::SettingsStore store;
    QTextStream out(stdout);
    if (args.size() == 4 && args[0] == u"write") {
        store.WriteSetting(args[1], args[2], args[3]);
        return store.lastWriteOk() ? 0 : 1;
    }
    if (args.size() == 4 && args[0] == u"read") {
        out << store.ReadSetting(args[1], args[2], args[3]);
        return 0;
    }
    if (args.size() == 1 && args[0] == u"deleteall")
        return store.DeleteAllSettings() ? 0 : 1;
    if (args.size() == 1 && args[0] == u"hold") {
        QFile input;
        if (!input.open(stdin, QIODevice::ReadOnly))
            return 2;
        const bool held = store.updateExclusively(QLatin1String(kelvaro::kRecentListUpdate), [&] {
            out << "held" << Qt::endl;
            input.readAll();
            return true;
        });
        return held && !store.lastUpdateLockTimedOut() ? 0 : 1;
    }
    if (args.size() >= 2 && args[0] == u"recent") {
        // Several peers start together when their standard input closes.
        QFile input;
        if (!input.open(stdin, QIODevice::ReadOnly))
            return 2;
        input.readAll();
        kelvaro::SharedState state;
        for (const QString& number : args.mid(1)) {
            state.DestinationNumber = number;
            if (!kelvaro::updateRecentNumbers(store, state))
                return 1;
        }
        return 0;
    }
    return 2;
}
