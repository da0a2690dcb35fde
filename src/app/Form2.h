// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "call/CallView.h"

#include <QWidget>
#include <functional>
#include <memory>

class QPushButton;

namespace kelvaro {

class AnnouncedLabel;
class Boxes;
class CallRecordSink;
class CallTimers;
class Clock;
class EventPump;
class ModemPort;
class SendCall;
class SettingsStore;
class StatusBar;
struct SharedState;

// What a call talks through. A part left empty is the real one: the serial
// port, QTimer timers, the event loop and the computer's clock; tests put
// in a scripted modem and a virtual clock.
struct CallDevices
{
    ModemPort* port = nullptr;
    CallTimers* timers = nullptr;
    EventPump* pump = nullptr;
    Clock* clock = nullptr;
};

// The connection window: one send call runs in it. It is made afresh for
// each accepted send request and deletes itself when it closes; the serial
// port it owns closes with it. Its call reads the settings from the store
// when it starts and leaves its records with `records`.
class Form2 : public QWidget, private CallView
{
    Q_OBJECT

public:
    Form2(SharedState& state, SettingsStore& store, CallRecordSink& records, Boxes& boxes,
          std::function<void()> showMain, CallDevices devices = {}, QWidget* parent = nullptr);
    ~Form2() override;

    StatusBar& statusBar() const { return *m_statusBar; }
    QString statusText() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Form_Load();
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();

    // CallView
    void setStatusText(const QString& text) override;
    void setPanelText(int panel, const QString& text) override;
    void setPanelEnabled(int panel, bool enabled) override;
    void repaint() override;
    void closeWindow() override;
    void showMainWindow() override;

    SharedState& m_state;
    std::function<void()> m_showMain;

    AnnouncedLabel* m_statusLabel = nullptr;
    QPushButton* m_command1 = nullptr;
    QPushButton* m_command2 = nullptr;
    QPushButton* m_command3 = nullptr;
    StatusBar* m_statusBar = nullptr;

    // The real devices, made only for the parts the caller left empty.
    std::unique_ptr<ModemPort> m_ownPort;
    std::unique_ptr<CallTimers> m_ownTimers;
    std::unique_ptr<EventPump> m_ownPump;
    std::unique_ptr<Clock> m_ownClock;
    ModemPort* m_port = nullptr;
    CallTimers* m_timers = nullptr;
    std::unique_ptr<SendCall> m_call;

    bool m_callRunning = false;
    bool m_closing = false; // the close was asked for by the call or the back button
};

} // namespace kelvaro
