// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "call/CallSettings.h"
#include "call/PortErrorCodes.h"
#include "call/SendCall.h"
#include "call/SendLog.h"
#include "call/StoredCallRecords.h"
#include "call/VirtualClock.h"
#include "message/MessageEncoder.h"
#include "settings/SettingsStore.h"
#include "state/SharedState.h"
#include "support/RecordingBoxes.h"
#include "support/RecordingView.h"
#include "support/ScriptedModem.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace kelvaro::test {

// Boxes that also note themselves in the view's journal, so the order of
// boxes against closing the window can be checked, and the port's state
// at each box.
class JournalBoxes : public RecordingBoxes
{
public:
    JournalBoxes(RecordingView& view, ScriptedModem& modem) : m_view(view), m_modem(modem) {}
    qint16 show(const QString& title, const QString& text, BoxIcon icon,
                BoxButtons buttons) override
    {
        m_view.note(QStringLiteral("box:") + title);
        m_portOpenAtBox.append(m_modem.isOpen());
        return RecordingBoxes::show(title, text, icon, buttons);
    }
    const QList<bool>& portOpenAtBox() const { return m_portOpenAtBox; }

private:
    RecordingView& m_view;
    ScriptedModem& m_modem;
    QList<bool> m_portOpenAtBox;
};

// One connection window's worth of a send call on virtual time, with a
// store and a log folder of its own.
struct CallFixture
{
    QTemporaryDir dir;
    SettingsStore store{dir.filePath(QStringLiteral("Pirouna.conf"))};
    SharedState state;
    VirtualClock clock;
    ScriptedModem modem{clock};
    RecordingView view;
    JournalBoxes boxes{view, modem};
    StoredCallRecords records{store, logPath()};
    std::unique_ptr<SendCall> call;

    // Wait times 15, 5, 4, 3, 3 (the first-run values), tone line, COM1,
    // and the message "アイ１" to "0312345678" through "030-77-161".
    CallFixture()
    {
        setWaitTimes({15, 5, 4, 3, 3});
        store.WriteSetting(QStringLiteral("PortNumber"), QStringLiteral("Value"),
                           QStringLiteral("1"));
        store.WriteSetting(QStringLiteral("DialKind"), QStringLiteral("Value"),
                           QStringLiteral("0"));
        store.WriteSetting(QStringLiteral("SharpPlus"), QStringLiteral("Value"),
                           QStringLiteral("False"));
        setMessage(QStringLiteral("アイ１"));
        state.CenterDialNumber = QStringLiteral("030-77-161");
        state.DestinationNumber = QStringLiteral("0312345678");
        newWindow();
    }

    // The connection window is made afresh for every request; its call
    // reads the store when it starts.
    void newWindow() { newWindow(store, records); }
    void newWindow(const SettingsStore& settings, CallRecordSink& sink)
    {
        call = std::make_unique<SendCall>(
            state, [&settings] { return readCallSettings(settings); }, sink, modem, clock, clock,
            clock, view, boxes);
    }

    void setWaitTimes(std::initializer_list<int> seconds)
    {
        int n = 1;
        for (int s : seconds)
            store.WriteSetting(QStringLiteral("WaitTime"), QStringLiteral("Value%1").arg(n++),
                               QString::number(s));
    }
    void set(const QString& section, const QString& key, const QString& value)
    {
        store.WriteSetting(section, key, value);
    }
    void setMessage(const QString& text)
    {
        EncodeMessage(text, state);
        state.MessageText = text;
    }

    QString logPath() const { return dir.filePath(QStringLiteral("DialData.log")); }
    bool logExists() const { return QFile::exists(logPath()); }
    QString recent(int n) const
    {
        return store.ReadSetting(QStringLiteral("Recent"), QStringLiteral("Number%1").arg(n),
                                 QStringLiteral("Nothing"));
    }

    void run() { call->RunSendCall(); }
};

} // namespace kelvaro::test
