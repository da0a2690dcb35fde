// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "call/CallResult.h"
#include "call/CallSettings.h"
#include "call/CallTimers.h"

#include <QDateTime>
#include <QString>
#include <chrono>

namespace kelvaro {

class Boxes;
class CallRecordSink;
class CallView;
class Clock;
class EventPump;
class ModemPort;
struct SharedState;

// One send call: modem test, additional commands, dialling the message
// centre, keying the destination number, the setup codes, the message and
// the end code, hang-up by closing the port, then the recent list and the
// send log. Written as plain sequential steps that yield to the event pump
// in every poll and every wait.
//
// How a window hosts it (the connection window, or a plain QCoreApplication
// in the benchmark), all parts living as long as the window:
//   TtyModemPort port([&store](qint16 n) { return portDevicePath(store, n); });
//   QtCallTimers timers; QtEventPump pump; SystemClock clock;
//   StoredCallRecords records(store, logPath); // "": the send log's own place
//   SendCall call(state, [&store] { return readCallSettings(store); }, records,
//                 port, timers, pump, clock, view, boxes);
// - Settings: the source is asked for a fresh snapshot at the start of
//   each call; the call never reads the store itself.
// - Records: a completed call hands the recent list and the send log to
//   the sink; a host that keeps nothing (a dry run) passes one that does so.
// - Diagnostics: a port failure's device and reason go to the box, to
//   result() and to the logging category lcCall (call/CallLogging.h).
// - Ticks: the constructor installs the call's tick handler on the timers,
//   so QtCallTimers' ticks reach Timer1_Timer / Timer2_Timer / Timer3_Timer
//   by themselves. A window with QTimers of its own implements CallTimers
//   and calls tick(), or forwards each timeout to the handler itself.
// - Start: disable start and back, enable abort, then call RunSendCall(),
//   which returns when the call is over; by then every timer is stopped,
//   the port is closed and the view was told closeWindow() and then
//   showMainWindow() (a completion box may come between the two). The
//   window must defer its deletion (deleteLater) until the click handler
//   has returned.
// - Abort: forward the click to Command2_Click().
// - Back, before a call: the window's own (close, show the main window).
// - Closing the window closes a port still open (TtyModemPort's destructor).
class SendCall
{
public:
    SendCall(SharedState& state, CallSettingsSource settings, CallRecordSink& records,
             ModemPort& port, CallTimers& timers, EventPump& pump, Clock& clock, CallView& view,
             Boxes& boxes);
    ~SendCall();

    SendCall(const SendCall&) = delete;
    SendCall& operator=(const SendCall&) = delete;

    // The driver: runs the whole call, handles every failure by its code
    // and returns when the call is over.
    void RunSendCall();
    // How the last RunSendCall() ended.
    const CallResult& result() const { return m_result; }

    // Handlers of the connection window's controls.
    void Timer1_Timer();
    void Timer2_Timer();
    void Timer3_Timer();
    void Command2_Click();

    // The steps, in the order the driver calls them. Each reports failure
    // by closing the port and setting AbortRequested to -1.
    void LoadCallSettings();
    void TestModem();
    void SendAdditionalCommands();
    void DialCenter();
    void ConnectStep();

    // Status-bar panel 4 for a count of seconds: " 9秒", "30秒".
    static QString countdownText(int seconds);

private:
    // A retried exchange ends only on "OK", or when its attempts run out.
    enum class RetriedResult { Ok, NoAnswer, Aborted };
    // A timed exchange ends on the first reply token, or at its time-out.
    enum class TimedResult { Ok, NoCarrier, Error, TimedOut, Aborted };
    // The reply tokens a read has completed in the reply buffer.
    struct RepliesSeen
    {
        bool ok = false;
        bool noCarrier = false;
        bool error = false;
    };

    void runMainSequence();
    bool openPort();
    void handleFailure(int code, const QString& detail, const QString& hint);
    void endCall();
    void finishCompletedCall();

    RetriedResult retriedExchange(const QString& command, int commandNumber);
    TimedResult timedExchange(const QString& line, QString& reply,
                              const QString& statusBeforeWrite = QString());
    [[nodiscard]] bool timedWait(int n, std::chrono::milliseconds length);
    std::chrono::milliseconds waitTime(int n) const;
    void failStep(const QString& text, const QString& title);
    void noteStepFailure(CallResult::Step step, CallResult::Failure failure);

    [[nodiscard]] bool connectStep2();
    [[nodiscard]] bool connectStep3();
    [[nodiscard]] bool lastConnectStep();
    [[nodiscard]] bool connectExchange(CallResult::Step step, const QString& line,
                                       const QString& statusBeforeWrite, const QString& failedTitle,
                                       const QString& timeoutTitle);
    void failConnect(const QString& text, const QString& title);

    // Appends what has arrived to the reply buffer and tells which tokens
    // it now holds, before a flood is cut from the buffer.
    RepliesSeen readReplies(QString& reply);
    void onTick(CallTimer timer);

    SharedState& m_state;
    CallSettingsSource m_settings;
    CallRecordSink& m_records;
    ModemPort& m_port;
    CallTimers& m_timers;
    EventPump& m_pump;
    Clock& m_clock;
    CallView& m_view;
    Boxes& m_boxes;

    CallResult m_result;
    QDateTime m_connectStart;
    QString m_replyBuffer; // the driver's own buffer for connect steps 2, 3 and last
};

} // namespace kelvaro
