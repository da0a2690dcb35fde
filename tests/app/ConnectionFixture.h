// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/Form1.h"
#include "app/Form2.h"
#include "app/Tonsend.h"
#include "call/VirtualClock.h"
#include "settings/SettingsStore.h"
#include "state/SharedState.h"
#include "support/RecordingBoxes.h"
#include "support/ScriptedModem.h"
#include "ui/StatusBar.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

namespace kelvaro::test {

// Boxes that run a hook while each box is up, so a test can look at the
// windows and the port as the user sees them then.
class HookedBoxes : public RecordingBoxes
{
public:
    std::function<void(const QString& title)> onShow;

    qint16 show(const QString& title, const QString& text, BoxIcon icon,
                BoxButtons buttons) override
    {
        if (onShow)
            onShow(title);
        return RecordingBoxes::show(title, text, icon, buttons);
    }
};

// The whole of tonsend, its store and send log in a folder of their own;
// every connection window it opens talks to one scripted modem on one
// virtual clock. Leave `scripted` false for the real port and timers.
struct ConnectionFixture
{
    QTemporaryDir dir;
    SettingsStore store{dir.filePath(QStringLiteral("Pirouna.conf"))};
    SharedState state;
    VirtualClock clock;
    ScriptedModem modem{clock};
    HookedBoxes boxes;
    std::unique_ptr<Tonsend> app;
    int windowsMade = 0;

    // The log goes to `logName` in the fixture's folder.
    explicit ConnectionFixture(bool scripted = true,
                               const QString& logName = QStringLiteral("DialData.log"))
        : m_logName(logName)
    {
        set("PortNumber", "Value", "1");
        set("DialKind", "Value", "0");
        set("SharpPlus", "Value", "False");
        setWaitTimes({"15", "5", "4", "3", "3"});
        Tonsend::Options options;
        options.sendLogPath = logPath();
        if (scripted)
            options.callDevices = [this] {
                ++windowsMade;
                return CallDevices{&modem, &clock, &clock, &clock};
            };
        app = std::make_unique<Tonsend>(state, store, boxes, std::move(options));
    }

    void set(const char* section, const char* key, const QString& value)
    {
        store.WriteSetting(QString::fromLatin1(section), QString::fromLatin1(key), value);
    }
    void setWaitTimes(const QStringList& values)
    {
        for (int n = 1; n <= values.size(); ++n)
            store.WriteSetting(QStringLiteral("WaitTime"), QStringLiteral("Value%1").arg(n),
                               values[n - 1]);
    }
    QString recent(int n) const
    {
        return store.ReadSetting(QStringLiteral("Recent"), QStringLiteral("Number%1").arg(n),
                                 QStringLiteral("Nothing"));
    }
    QStringList recentList() const
    {
        QStringList list;
        for (int n = 0; n < 10; ++n)
            list << recent(n);
        return list;
    }
    QString logPath() const { return dir.filePath(m_logName); }
    QByteArray logBytes() const
    {
        QFile file(logPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    Form1& main() const { return app->mainWindow(); }
    Form2* window() const { return app->connectionWindow(); }

    bool showMain()
    {
        main().show();
        if (!QTest::qWaitForWindowActive(&main()))
            return false;
        QCoreApplication::processEvents();
        return true;
    }

    template <typename T> T* mainChild(const QString& name) const
    {
        return main().findChild<T*>(name);
    }

    // Fills the main window and presses 送信; true when a connection
    // window came up.
    bool request(const QString& number = QStringLiteral("0312345678"),
                 const QString& message = QStringLiteral("アイ１"), int centre = 0)
    {
        auto* position = mainChild<QComboBox>(QStringLiteral("Position"));
        auto* destination = mainChild<QComboBox>(QStringLiteral("SendDialNumber"));
        auto* text = mainChild<QLineEdit>(QStringLiteral("Message"));
        auto* send = mainChild<QPushButton>(QStringLiteral("Command1[0]"));
        if (!position || !destination || !text || !send)
            return false;
        position->setCurrentIndex(centre);
        destination->setEditText(number);
        text->setText(message);
        QTest::mouseClick(send, Qt::LeftButton);
        return window() != nullptr;
    }

    QPushButton* button(const QString& name) const
    {
        return window() ? window()->findChild<QPushButton*>(name) : nullptr;
    }
    QPushButton* start() const { return button(QStringLiteral("Command1")); }
    QPushButton* abort() const { return button(QStringLiteral("Command2")); }
    QPushButton* back() const { return button(QStringLiteral("Command3")); }

    // What panels 1 to 3 show as lit, and panel 4's text.
    QString panels() const
    {
        if (!window())
            return QStringLiteral("no window");
        const StatusBar& bar = window()->statusBar();
        QString lit;
        for (int p = 1; p <= 3; ++p)
            lit += bar.isPanelEnabled(p) ? u'1' : u'0';
        return lit + u' ' + bar.panelText(1) + u' ' + bar.panelText(4);
    }

    static void deliverDeferredDeletes()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

private:
    QString m_logName;
};

} // namespace kelvaro::test
