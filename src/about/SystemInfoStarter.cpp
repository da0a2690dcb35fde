// SPDX-License-Identifier: GPL-3.0-or-later
#include "about/SystemInfoStarter.h"

#include "about/ProgramStarter.h"
#include "about/Registry.h"

#include <QtEndian>
#include <exception>

namespace kelvaro {

namespace {

// Picks one tool and launches it, from the registry when one was given and from PATH otherwise.
// The two sources are not mixed, so a registry without a usable entry means that nothing starts.
// start() drives the search, toolFromRegistry() reads through GetKeyValue, and an empty path means
// nothing was found. The registry and the program starter are borrowed, so both must outlive this
// object.
constexpr int kValueBufferSize = 1024;

} // namespace

SystemInfoStarter::SystemInfoStarter(Registry* registry, ProgramStarter& programs)
    : m_registry(registry), m_programs(programs)
{
}

const QStringList& SystemInfoStarter::linuxTools()
{
    static const QStringList tools{QStringLiteral("hardinfo2"), QStringLiteral("hardinfo"),
                                   QStringLiteral("kinfocenter"),
                                   QStringLiteral("gnome-system-monitor")};
    return tools;
}

bool SystemInfoStarter::GetKeyValue(quint32 root, const QString& keyName, const QString& valueName,
                                    QString& text)
{
    if (!m_registry) {
        text.clear();
        return false;
    }
    // Read rights only: an ordinary user may not open these keys for writing.
    Registry::Handle key = 0;
    bool read = false;
    if (m_registry->openKey(root, keyName, Registry::kKeyRead, key) == Registry::kSuccess) {
        quint32 type = 0;
        // The size tells queryValue how much it may write, and the zero fill ends a text that was
        // stored without its terminator.
        QByteArray data(kValueBufferSize, '\0');
        if (m_registry->queryValue(key, valueName, type, data) == Registry::kSuccess) {
            read = true;
            if (type == Registry::kTypeString) {
                // The text stops at the first zero byte; without one the whole buffer is taken.
                const qsizetype end = data.indexOf('\0');
                text = QString::fromLocal8Bit(end < 0 ? data : data.left(end));
            } else if (type == Registry::kTypeNumber && data.size() >= 4) {
                // Stored low byte first and shown signed: the bytes FF FF FF FF give "-1".
                text = QString::number(qFromLittleEndian<qint32>(data.constData()));
            }
        }
    }
    // Closed before returning in every case, also after a failed open: the
    // close of the empty handle then fails, and that failure is ignored.
    m_registry->closeKey(key);
    if (!read)
        text.clear();
    return read;
}

QString SystemInfoStarter::toolFromRegistry()
{
    QString path;
    if (GetKeyValue(Registry::kLocalMachine,
                    QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools\\MSINFO"),
                    QStringLiteral("PATH"), path))
        return path;
    QString folder;
    if (GetKeyValue(Registry::kLocalMachine,
                    QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools Location"),
                    QStringLiteral("MSINFO"), folder)) {
        // This key names only a folder, so the file name is added and the result must exist.
        const QString joined = folder + QStringLiteral("\\MSINFO32.EXE");
        if (m_programs.fileExists(joined))
            return joined;
    }
    return {};
}

QString SystemInfoStarter::toolFromPath()
{
    for (const QString& tool : linuxTools()) {
        const QString path = m_programs.findOnPath(tool);
        if (!path.isEmpty())
            return path;
    }
    return {};
}

bool SystemInfoStarter::start()
{
    // A std::exception on the way counts as not started.
    try {
        const QString tool = m_registry ? toolFromRegistry() : toolFromPath();
        return !tool.isEmpty() && m_programs.start(tool);
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace kelvaro
