// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace kelvaro {

class ProgramStarter;
class Registry;

// Finds and starts the system's system-information tool. Where the system
// has a registry the tool's path is read from it; elsewhere the first tool
// of a fixed list that is found on PATH is started.
class SystemInfoStarter
{
public:
    // registry may be null: this system has none.
    SystemInfoStarter(Registry* registry, ProgramStarter& programs);

    // The system profilers of the usual Linux desktops, best first:
    // hardinfo2/hardinfo (GTK), kinfocenter (KDE); gnome-system-monitor
    // last, as it shows only a short system page.
    static const QStringList& linuxTools();

    // Reads one registry value into text; true when it was read. A value of
    // a type other than text or 32-bit number counts as read and leaves
    // text as it was.
    bool GetKeyValue(quint32 root, const QString& keyName, const QString& valueName, QString& text);
    // False when no tool was found or it did not start.
    bool start();

private:
    QString toolFromRegistry();
    QString toolFromPath();

    Registry* m_registry;
    ProgramStarter& m_programs;
};

} // namespace kelvaro
