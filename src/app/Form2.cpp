// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Form2.h"

#include "call/CallSettings.h"
#include "call/QtCallTimers.h"
#include "call/QtEventPump.h"
#include "call/SendCall.h"
#include "call/SystemClock.h"
#include "port/TtyModemPort.h"
#include "settings/PortDevice.h"
#include "state/SharedState.h"
#include "ui/AnnouncedLabel.h"
#include "ui/AppIcon.h"
#include "ui/Controls.h"
#include "ui/GothicFonts.h"
#include "ui/StatusBar.h"
#include "ui/TitleBar.h"
#include "ui/Twips.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>

namespace kelvaro {

namespace {

constexpr int kClientWidth = 4815;
constexpr int kClientHeight = 1230;

template <typename Part, typename Real, typename... Args>
Part* partOrReal(Part* given, std::unique_ptr<Part>& own, Args&... args)
{
    if (given)
        return given;
    own = std::make_unique<Real>(args...);
    return own.get();
}

} // namespace

Form2::Form2(SharedState& state, SettingsStore& store, CallRecordSink& records, Boxes& boxes,
             std::function<void()> showMain, CallDevices devices, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      m_state(state), m_showMain(std::move(showMain))
{
    // The device is looked up when the call opens the port, as the call
    // reads its other settings then.
    const PortDeviceResolver device = [&store](qint16 comNumber) {
        return portDevicePath(store, comNumber);
    };
    m_port = partOrReal<ModemPort, TtyModemPort>(devices.port, m_ownPort, device);
    m_timers = partOrReal<CallTimers, QtCallTimers>(devices.timers, m_ownTimers);
    EventPump* pump = partOrReal<EventPump, QtEventPump>(devices.pump, m_ownPump);
    Clock* clock = partOrReal<Clock, SystemClock>(devices.clock, m_ownClock);

    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("接続"));
    setWindowIcon(appIcon());
    registerGothicFonts();
    setFixedSize(twipsToPixels(kClientWidth, this), twipsToPixels(kClientHeight, this));

    m_statusLabel = new AnnouncedLabel(QStringLiteral("処理を選択してください．"), this);
    m_statusLabel->setObjectName(QStringLiteral("StatusLabel"));
    placeInTwips(m_statusLabel, 120, 120, 4575, 255);
    const auto button = [this](const QString& name, const QString& caption, int left) {
        auto* result = new QPushButton(caption, this);
        result->setObjectName(name);
        placeInTwips(result, left, 480, 1455, 375);
        return result;
    };
    m_command1 = button(QStringLiteral("Command1"), QStringLiteral("ダイアル開始(&S)"), 120);
    m_command2 = button(QStringLiteral("Command2"), QStringLiteral("中断(&C)"), 1680);
    m_command3 = button(QStringLiteral("Command3"), QStringLiteral("戻る(&B)"), 3240);
    pressFocusedButtonWithEnter(this);

    using Panel = StatusBar::Panel;
    using Style = StatusBar::PanelStyle;
    m_statusBar = new StatusBar({Panel{650, Style::Text, QStringLiteral("COM"), false},
                                 Panel{950, Style::Text, QStringLiteral("ﾓﾃﾞﾑﾃｽﾄ"), false},
                                 Panel{800, Style::Text, QStringLiteral("接続中"), false},
                                 Panel{600, Style::Text, QStringLiteral("30秒"), true},
                                 Panel{1000, Style::Date, QString(), true},
                                 Panel{650, Style::Time, QString(), true}},
                                this);
    m_statusBar->setObjectName(QStringLiteral("StatusBar"));
    m_statusBar->setFont(pGothicFont(9));
    placeInTwips(m_statusBar, 0, 975, kClientWidth, 255);

    setTabOrder(m_command1, m_command2);
    setTabOrder(m_command2, m_command3);

    m_call = std::make_unique<SendCall>(
        state, [&store] { return readCallSettings(store); }, records, *m_port, *m_timers, *pump,
        *clock, static_cast<CallView&>(*this), boxes);

    connect(m_command1, &QPushButton::clicked, this, &Form2::Command1_Click);
    connect(m_command2, &QPushButton::clicked, this, &Form2::Command2_Click);
    connect(m_command3, &QPushButton::clicked, this, &Form2::Command3_Click);

    TitleBar::decorate(this, TitleBar::Close);
    Form_Load();
}

Form2::~Form2()
{
    // The call's engine goes before the port it talks through; a port still
    // open is closed (and the modem hangs up) with it.
    m_call.reset();
    m_port->close();
}

QString Form2::statusText() const
{
    return m_statusLabel->text();
}

void Form2::Form_Load()
{
    centreOnScreen(this);
    m_command1->setEnabled(true);
    m_command2->setEnabled(false);
    m_command3->setEnabled(true);
    m_state.AbortRequested = 0;
    update();
}

void Form2::Command1_Click()
{
    m_command1->setEnabled(false);
    m_command2->setEnabled(true);
    m_command3->setEnabled(false);
    // Disabling the focused start button moved the focus on; the abort
    // button is the one left to press.
    m_command2->setFocus(Qt::OtherFocusReason);
    m_callRunning = true;
    // Returns when the call is over; the window is then closed, and it is
    // deleted only once this click handler has returned.
    m_call->RunSendCall();
    m_callRunning = false;
}

void Form2::Command2_Click()
{
    m_call->Command2_Click();
}

void Form2::Command3_Click()
{
    closeWindow();
    showMainWindow();
}

void Form2::closeEvent(QCloseEvent* event)
{
    if (m_closing) {
        m_port->close();
        event->accept();
        return;
    }
    // The title bar's close box: during a call it is the abort button,
    // before one it is the back button.
    if (m_callRunning) {
        event->ignore();
        if (m_state.AbortRequested != -1)
            Command2_Click();
        return;
    }
    // Back: this close goes through (a close() from inside it would be
    // dropped by Qt), and the main window comes back.
    m_closing = true;
    m_timers->stopAll();
    m_port->close();
    event->accept();
    showMainWindow();
}

void Form2::setStatusText(const QString& text)
{
    m_statusLabel->announce(text);
}

void Form2::setPanelText(int panel, const QString& text)
{
    m_statusBar->setPanelText(panel, text);
}

void Form2::setPanelEnabled(int panel, bool enabled)
{
    m_statusBar->setPanelEnabled(panel, enabled);
}

void Form2::repaint()
{
    // Painted at the call's next yield, which is never far away.
    update();
}

void Form2::closeWindow()
{
    if (m_closing)
        return;
    m_closing = true;
    m_timers->stopAll();
    close();
}

void Form2::showMainWindow()
{
    if (m_showMain)
        m_showMain();
}

} // namespace kelvaro
