// SPDX-License-Identifier: GPL-3.0-or-later
#include "call/SendCall.h"

#include "boxes/Boxes.h"
#include "call/CallLogging.h"
#include "call/CallRecordSink.h"
#include "call/CallSettings.h"
#include "call/CallView.h"
#include "call/Clock.h"
#include "call/EventPump.h"
#include "call/ModemPort.h"
#include "call/ModemTexts.h"
#include "call/PortError.h"
#include "call/PortErrorCodes.h"
#include "call/SendRequest.h"
#include "call/StoredCallRecords.h"
#include "core/CodedError.h"
#include "settings/SettingsStore.h"
#include "state/SharedState.h"

namespace kelvaro {

namespace {

using std::chrono::milliseconds;

// The length of one attempt in retriedExchange(). With kAttempts at 5, a modem that never says OK
// is given up after about 5 x 3 = 15 s.
constexpr milliseconds kAttemptLength{3000};
// One tick takes one off TimeoutCount, so this must stay one second for the count, and the panel
// text made from it, to mean seconds.
constexpr milliseconds kCountdownTick{1000};
constexpr milliseconds kSettleTick{1000};
// Before the input is closed after a full 20-character message.
constexpr milliseconds kFullMessageWaitTone{10000};
constexpr milliseconds kFullMessageWaitOther{15000};
// The time-out box spells out 30 seconds as fixed text in timeoutText(); a change here needs the
// same change there.
constexpr qint16 kReplySeconds = 30;
constexpr int kAttempts = 5;
// The wait between the end code and the hang-up.
constexpr int kHangUpWait = 5;
// Used for two flags: in AbortRequested it means the call is to stop, in WaitDone it only means
// that the settle wait is over.
constexpr qint16 kAbort = -1;
// A message without an end marker runs past the last element.
constexpr int kSubscriptOutOfRange = 9;
// A modem that floods must not make the reply buffer grow without end.
// Only its tail can still complete a token; the head was searched already.
constexpr qsizetype kReplyLimit = 64 * 1024;
// Must be at least one less than the length of the longest token, or a token split across the cut
// would be lost.
constexpr qsizetype kReplyTail = 16;

// Ends every command line written to the modem and also separates the lines of the box texts, so
// changing it for one use changes the other.
const QString kCr = QStringLiteral("\r");
const QString kConnect = QStringLiteral("Connect");

// The port's own line for a failure, when it was the port's; "" otherwise.
QString detailOf(const CodedError& error)
{
    // A CodedError need not come from the port: the one connectStep3() throws has no device line,
    // so the cast gives null and the detail stays empty.
    const auto* portError = dynamic_cast<const PortError*>(&error);
    return portError ? portError->detailLine() : QString();
}

QString lastDigit(int number)
{
    return QString::number(number).right(1);
}

QString joined(std::initializer_list<QString> lines)
{
    return QStringList(lines).join(kCr);
}

QString connectFailedText(bool withComma)
{
    return joined({QStringLiteral("ATコマンドの送信に失敗しました．"),
                   QStringLiteral("通信ポート・回線種別が正しく設定されているか確認してください．"),
                   withComma ? QStringLiteral("問題ない場合は，開発者へご報告ください．")
                             : QStringLiteral("問題ない場合は開発者へご報告ください．")});
}

QString timeoutText()
{
    return joined({QStringLiteral("３０秒経過・タイムアウトしました．"),
                   QStringLiteral("メッセージの送信に失敗しました．")});
}

} // namespace

SendCall::SendCall(SharedState& state, CallSettingsSource settings, CallRecordSink& records,
                   ModemPort& port, CallTimers& timers, EventPump& pump, Clock& clock,
                   CallView& view, Boxes& boxes)
    : m_state(state), m_settings(std::move(settings)), m_records(records), m_port(port),
      m_timers(timers), m_pump(pump), m_clock(clock), m_view(view), m_boxes(boxes)
{
    // The handler captures this object, so it must be taken off the timers before the object goes;
    // the destructor does that, naming the same owner pointer.
    m_timers.setTickHandler([this](CallTimer timer) { onTick(timer); }, this);
}

SendCall::~SendCall()
{
    m_timers.clearTickHandler(this);
}

QString SendCall::countdownText(int seconds)
{
    return QStringLiteral("%1秒").arg(seconds, 2);
}

// ---- handlers of the window's timers and abort button ----

void SendCall::onTick(CallTimer timer)
{
    switch (timer) {
    case CallTimer::Wait:
        Timer1_Timer();
        break;
    case CallTimer::Countdown:
        Timer2_Timer();
        break;
    case CallTimer::Settle:
        Timer3_Timer();
        break;
    }
}

// Marks the wait that StepNumber names as over; the loop polling that mark then ends. Mark 0
// belongs to the attempts of retriedExchange(), marks 1 to 5 to timedWait(). The range check keeps
// the index inside those marks, so a wait with another number would never be marked.
void SendCall::Timer1_Timer()
{
    if (m_state.StepNumber >= 0 && m_state.StepNumber <= 5)
        m_state.WaitMarks[static_cast<size_t>(m_state.StepNumber)] = true;
}

void SendCall::Timer2_Timer()
{
    // An exchange that times out leaves the Countdown timer running until the call is wound up. A
    // tick can therefore arrive with the count already at 0, and this check keeps it from going
    // negative.
    if (m_state.TimeoutCount != 0)
        --m_state.TimeoutCount;
    m_view.setPanelText(4, countdownText(m_state.TimeoutCount));
}

void SendCall::Timer3_Timer()
{
    m_state.WaitDone = kAbort;
}

// Runs from inside the event pump while a step is polling. It only raises AbortRequested; the
// polling loop sees that after its yield and unwinds the call. ConnectState is empty during the
// modem test and the additional commands, so there the port is left for endCall() to close; from
// dialling on, the line is dropped at once.
void SendCall::Command2_Click()
{
    QString text;
    if (m_state.ConnectState.isEmpty())
        text = QStringLiteral("中断しました．");
    if (m_state.ConnectState == kConnect) {
        m_port.close();
        text = QStringLiteral("接続先から切断しました．");
    }
    m_state.BoxAnswer =
        m_boxes.show(QStringLiteral("中断"), text, BoxIcon::Exclamation, BoxButtons::Ok);
    m_state.AbortRequested = kAbort;
}

// ---- the exchange ----

SendCall::RepliesSeen SendCall::readReplies(QString& reply)
{
    // Taken before the append, so the search can start just far enough back to find a token split
    // between two reads. With 10 characters searched and a token of 2, it starts at 10 - 2 + 1 =
    // 9: one old character plus the new text.
    const qsizetype searchedUpTo = reply.size();
    reply += m_port.readAll();
    // What was searched before held no token, or the wait would be over;
    // only a token that ends in the new text can be new.
    const auto arrived = [&](const QString& token) {
        return reply.indexOf(token, qMax<qsizetype>(0, searchedUpTo - token.size() + 1)) >= 0;
    };
    const RepliesSeen seen{arrived(kOkToken), arrived(kNoCarrierToken), arrived(kErrorToken)};
    // Searched first, cut after: a token in a flood's head still counts.
    if (reply.size() > kReplyLimit)
        reply = reply.right(kReplyTail);
    return seen;
}

// Sends the command up to five times, using the Wait timer both as the clock and as the sign that
// an attempt is running: whenever the timer is idle, the next attempt is sent. The timer must
// therefore be idle on entry. On Aborted it is left running for endCall() to stop, and
// ExchangeResult is not updated.
SendCall::RetriedResult SendCall::retriedExchange(const QString& command, int commandNumber)
{
    // Input and buffer are emptied once, not before each attempt, so a late OK to attempt 1 that
    // arrives during attempt 2 still counts as success.
    m_port.discardInput();
    m_state.ModemReply.clear();
    int attempt = 1;
    bool result = false;
    for (;;) {
        if (!m_timers.isActive(CallTimer::Wait)) {
            const QString digit = lastDigit(attempt);
            m_view.setStatusText(commandNumber == 0 ? QStringLiteral("モデムをテストしています(") +
                                                          digit + QStringLiteral("回目)．．．")
                                                    : QStringLiteral("追加ATコマンド<") +
                                                          QString::number(commandNumber) +
                                                          QStringLiteral(">を送信しています(") +
                                                          digit + QStringLiteral("回目)．．．"));
            m_view.repaint();
            // The mark and StepNumber are set before the timer starts, because Timer1_Timer() uses
            // StepNumber to choose the mark. A mark left over from the previous attempt would end
            // this one at once.
            m_state.WaitMarks[0] = false;
            m_state.StepNumber = 0;
            m_timers.start(CallTimer::Wait, kAttemptLength);
            m_port.write(command + kCr);
        }
        m_pump.yieldOnce();
        // Tested straight after the yield, before the port is read: the abort handler runs inside
        // the yield and may already have closed the port.
        if (m_state.AbortRequested == kAbort)
            return RetriedResult::Aborted;
        // Only "OK" ends an attempt early; anything else waits out its 3 s.
        if (readReplies(m_state.ModemReply).ok) {
            result = true;
            break;
        }
        // Stopping the timer is what makes the next pass send again. After the fifth attempt the
        // counter becomes 6, which is above kAttempts, and the loop ends before a sixth command is
        // written.
        if (m_state.WaitMarks[0]) {
            m_timers.stop(CallTimer::Wait);
            ++attempt;
        }
        if (attempt > kAttempts) {
            result = false;
            break;
        }
    }
    m_state.ExchangeResult = result;
    if (!result)
        return RetriedResult::NoAnswer;
    m_timers.stop(CallTimer::Wait);
    return RetriedResult::Ok;
}

// Sends one line once and polls until a token arrives, the count runs out or the user aborts.
// TimeoutCount starts at 30 and Timer2_Timer() lowers it during the yields. Only Ok stops the
// Countdown timer and resets the panel; after any other result it still runs, and the caller has
// to see that it is stopped.
SendCall::TimedResult SendCall::timedExchange(const QString& line, QString& reply,
                                              const QString& statusBeforeWrite)
{
    // A late reply to the previous command must not complete this one.
    m_port.discardInput();
    reply.clear();
    if (!statusBeforeWrite.isEmpty())
        m_view.setStatusText(statusBeforeWrite);
    m_port.write(line + kCr);
    m_state.TimeoutCount = kReplySeconds;
    m_timers.start(CallTimer::Countdown, kCountdownTick);
    for (;;) {
        m_pump.yieldOnce();
        if (m_state.AbortRequested == kAbort)
            return TimedResult::Aborted;
        const RepliesSeen seen = readReplies(reply);
        // Tokens before the count: a reply in the last poll still wins.
        if (seen.ok) {
            m_timers.stop(CallTimer::Countdown);
            m_state.TimeoutCount = kReplySeconds;
            m_view.setPanelText(4, countdownText(kReplySeconds));
            return TimedResult::Ok;
        }
        // The order decides when one read completes several tokens: OK wins over no carrier, and
        // no carrier over error.
        if (seen.noCarrier)
            return TimedResult::NoCarrier;
        if (seen.error)
            return TimedResult::Error;
        if (m_state.TimeoutCount < 1)
            return TimedResult::TimedOut;
    }
}

// Must be called on each failing path. RunSendCall() turns a result still at NotRun into Aborted,
// so a failure not noted here would be reported as the user's abort.
void SendCall::noteStepFailure(CallResult::Step step, CallResult::Failure failure)
{
    m_result.end = CallResult::End::StepFailed;
    m_result.step = step;
    m_result.failure = failure;
}

// Failure of a step up to ConnectStep(). It does not end the call itself: it raises
// AbortRequested, and runMainSequence() tests that after each step and calls endCall().
void SendCall::failStep(const QString& text, const QString& title)
{
    m_state.BoxAnswer = m_boxes.show(title, text, BoxIcon::Exclamation, BoxButtons::Ok);
    m_port.close();
    m_state.AbortRequested = kAbort;
}

// ---- dial steps and connect step 1 ----

void SendCall::LoadCallSettings()
{
    // A fresh snapshot for every call: what the settings dialog changed
    // since the last one counts.
    kelvaro::LoadCallSettings(m_settings(), m_state);
}

// Command number 0 selects the modem test status text. Ok and Aborted both return without a word
// here; the driver tells them apart by AbortRequested.
void SendCall::TestModem()
{
    if (retriedExchange(QStringLiteral("AT"), 0) != RetriedResult::NoAnswer)
        return;
    noteStepFailure(CallResult::Step::ModemTest, CallResult::Failure::NoAnswer);
    failStep(joined({QStringLiteral("通信ポート COM") + lastDigit(m_state.OpenedPort) +
                         QStringLiteral(" はモデムのテストに応答しません．"),
                     QStringLiteral("モデムが正常に動作していない可能性があります．"),
                     QStringLiteral("この通信ポートを閉じます．")}),
             QStringLiteral("ｴﾗｰ名：Can't Open COM Port of 1st DialStep."));
}

// Sends up to two extra commands, each with AT put in front. An empty setting sends nothing but
// still gets its settle wait, so this step takes time even with both left empty.
void SendCall::SendAdditionalCommands()
{
    // The counter lives in the shared state while the body yields to the event pump, so no handler
    // run from there may write LoopIndex. The same holds for the loop in connectStep2().
    for (m_state.LoopIndex = 0; m_state.LoopIndex <= 1; ++m_state.LoopIndex) {
        const QString& command = m_state.AddATSetting[static_cast<size_t>(m_state.LoopIndex)];
        if (!command.isEmpty()) {
            m_state.ExchangeResult = false;
            switch (retriedExchange(QStringLiteral("AT") + command, m_state.LoopIndex + 1)) {
            case RetriedResult::Ok:
                break;
            case RetriedResult::Aborted:
                return;
            case RetriedResult::NoAnswer:
                noteStepFailure(CallResult::Step::AdditionalCommand, CallResult::Failure::NoAnswer);
                failStep(joined({QStringLiteral("通信ポート COM") + lastDigit(m_state.OpenedPort) +
                                     QStringLiteral(" はＡＴコマンドの送信に応答しません．"),
                                 QStringLiteral("モデムが正常に動作していない可能性があります．"),
                                 QStringLiteral("この通信ポートを閉じます．")}),
                         QStringLiteral("ｴﾗｰ名：Can't Send AT of 2nd DialStep."));
                return;
            }
        }
        // Settle wait. The settle timer is never stopped, so the second wait
        // ends at its next tick, within a second.
        m_timers.stop(CallTimer::Wait);
        // Cleared before the timer starts, since the loop below ends when a Settle tick sets it.
        // Later ticks of the same timer touch nothing but WaitDone, so they do no harm to the
        // steps that follow.
        m_state.WaitDone = 0;
        m_timers.start(CallTimer::Settle, kSettleTick);
        while (m_state.WaitDone != kAbort) {
            m_pump.yieldOnce();
            if (m_state.AbortRequested == kAbort)
                return;
            m_port.checkDevice();
        }
    }
}

// Builds one dial line. With prefix ATDT, outside number 0, centre number N and the sharp setting
// True, it becomes "ATDT0,N#;". The comma is the modem's dialling pause, giving the outside line
// time to open. The "#" is added for tone dialling only, as pulse dialling has no such key.
void SendCall::DialCenter()
{
    QString line = m_state.DialCommand;
    if (!m_state.OutsideNumberSetting.isEmpty())
        line += m_state.OutsideNumberSetting + QStringLiteral(",");
    line += m_state.CenterDialNumber;
    if (m_state.SharpPlusSetting == QStringLiteral("True") &&
        m_state.DialCommand == QStringLiteral("ATDT"))
        line += QStringLiteral("#;");
    else
        line += QStringLiteral(";");
    // The closing semicolon makes the modem return to command mode after dialling. That is why OK
    // is the answer waited for, and why later steps can key more digits into the same connection
    // with further dial commands.
    m_state.DialString = line;

    m_view.setStatusText(QStringLiteral("メッセージセンター ") + m_state.CenterDialNumber +
                         QStringLiteral(" に接続しています．．．"));
    m_view.setPanelEnabled(3, true);
    m_view.repaint();

    switch (timedExchange(m_state.DialString, m_state.ModemReply)) {
    case TimedResult::Ok:
    case TimedResult::Aborted:
        return;
    case TimedResult::NoCarrier:
        noteStepFailure(CallResult::Step::DialCentre, CallResult::Failure::NoCarrier);
        failStep(
            joined({QStringLiteral("ダイアルに失敗しました．"),
                    QStringLiteral("モデムによりリダイアル規制がかかっている可能性があります．"),
                    QStringLiteral("しばらくたってからやり直してください．")}),
            QStringLiteral("ｴﾗｰ名：Can't Dial and Connect."));
        return;
    case TimedResult::Error:
        noteStepFailure(CallResult::Step::DialCentre, CallResult::Failure::Error);
        failStep(connectFailedText(false), QStringLiteral("ｴﾗｰ名：Can't Send AT of 3rd DialStep."));
        return;
    case TimedResult::TimedOut:
        noteStepFailure(CallResult::Step::DialCentre, CallResult::Failure::TimedOut);
        failStep(timeoutText(), QStringLiteral("ｴﾗｰ名：Time Out of 3rd DialStep."));
        return;
    }
}

// Keys the destination number into the open connection, as a dial command without outside number
// or "#". DialCommand must already hold the connect prefix, which runMainSequence() sets just
// before.
void SendCall::ConnectStep()
{
    m_state.DialString = m_state.DialCommand + m_state.DestinationNumber + QStringLiteral(";");
    m_view.setStatusText(QStringLiteral("送信先電話番号を設定しています．．．"));
    m_view.repaint();
    const auto failed = [this](CallResult::Failure failure) {
        noteStepFailure(CallResult::Step::Destination, failure);
        failStep(connectFailedText(true),
                 QStringLiteral("ｴﾗｰ名：Can't Send AT of 1st ConnectStep."));
    };
    switch (timedExchange(m_state.DialString, m_state.ModemReply)) {
    case TimedResult::Ok:
    case TimedResult::Aborted:
        return;
    case TimedResult::NoCarrier:
        failed(CallResult::Failure::NoCarrier);
        return;
    case TimedResult::Error:
        failed(CallResult::Failure::Error);
        return;
    case TimedResult::TimedOut:
        noteStepFailure(CallResult::Step::Destination, CallResult::Failure::TimedOut);
        failStep(timeoutText(), QStringLiteral("ｴﾗｰ名：Time Out of 1st ConnectStep."));
        return;
    }
}

// ---- connect steps 2, 3 and last: the driver's own ----

void SendCall::failConnect(const QString& text, const QString& title)
{
    m_state.BoxAnswer = m_boxes.show(title, text, BoxIcon::Exclamation, BoxButtons::Ok);
    m_port.close();
    // Unlike failStep(), this ends the call here and leaves AbortRequested alone. The steps report
    // it by returning false, and the driver then only returns; a second endCall() would close the
    // window twice.
    endCall();
}

// One exchange of the later connect steps. False means that the call has already been ended, by
// abort or by failure, so callers must stop without further clean-up. No carrier and error show
// the same box; only the noted failure keeps them apart. Replies go to m_replyBuffer, so
// ModemReply keeps what the destination step received.
bool SendCall::connectExchange(CallResult::Step step, const QString& line,
                               const QString& statusBeforeWrite, const QString& failedTitle,
                               const QString& timeoutTitle)
{
    switch (timedExchange(line, m_replyBuffer, statusBeforeWrite)) {
    case TimedResult::Ok:
        return true;
    case TimedResult::Aborted:
        endCall();
        return false;
    case TimedResult::NoCarrier:
        noteStepFailure(step, CallResult::Failure::NoCarrier);
        failConnect(connectFailedText(true), failedTitle);
        return false;
    case TimedResult::Error:
        noteStepFailure(step, CallResult::Failure::Error);
        failConnect(connectFailedText(true), failedTitle);
        return false;
    case TimedResult::TimedOut:
        noteStepFailure(step, CallResult::Failure::TimedOut);
        failConnect(timeoutText(), timeoutTitle);
        return false;
    }
    return false;
}

// Keys the four setup codes, each followed by wait 3. With prefix ATDT and mode CHR the lines are
// "ATDT#;", "ATDT#;", "ATDT99#;" and "ATDT1;"; mode NUM ends with "ATDT2;" instead. A wait 3 of 2
// seconds thus adds about 8 seconds in all.
bool SendCall::connectStep2()
{
    const QString& P = m_state.DialCommand;
    std::array<QString, 5> SetupCommands; // elements 1..4
    SetupCommands[1] = P + QStringLiteral("#");
    SetupCommands[2] = P + QStringLiteral("#");
    SetupCommands[3] = P + QStringLiteral("99#");
    if (m_state.MessageMode == QStringLiteral("CHR"))
        SetupCommands[4] = P + QStringLiteral("1");
    else if (m_state.MessageMode == QStringLiteral("NUM"))
        SetupCommands[4] = P + QStringLiteral("2");
    for (m_state.LoopIndex = 1; m_state.LoopIndex <= 4; ++m_state.LoopIndex)
        SetupCommands[static_cast<size_t>(m_state.LoopIndex)] += QStringLiteral(";");

    for (m_state.LoopIndex = 1; m_state.LoopIndex <= 4; ++m_state.LoopIndex) {
        if (!connectExchange(CallResult::Step::Setup,
                             SetupCommands[static_cast<size_t>(m_state.LoopIndex)],
                             QStringLiteral("ショートメッセージ送信の手続きをしています．．．"),
                             QStringLiteral("ｴﾗｰ名：Can't Send AT of 2nd ConnectStep."),
                             QStringLiteral("ｴﾗｰ名：Time Out of 2nd ConnectStep.")))
            return false;
        m_view.setStatusText(QStringLiteral("次の処理を待っています（待ち時間３）．．．"));
        m_view.repaint();
        if (!timedWait(3, waitTime(3)))
            return false;
    }
    return true;
}

// Sends the message codes from element 1 on, looking one element ahead for the end marker. With
// codes in 1 and 2 and a marker in 3, two lines are sent, wait 4 follows each, and the step ends
// without dialling the marker. Running off the array throws, which RunSendCall() turns into a
// failure box.
bool SendCall::connectStep3()
{
    const QString& P = m_state.DialCommand;
    const QString full = QString::fromLatin1(kEndMessageFull);
    const QString ok = QString::fromLatin1(kEndMessageOk);
    m_view.setStatusText(QStringLiteral("ショートメッセージを送信しています．．．"));
    m_view.repaint();
    qint16 MessageIndex = 1;
    for (;;) {
        if (MessageIndex >= MessageResults::kCodeCount)
            throw CodedError(kSubscriptOutOfRange, "message codes without an end marker");
        const QString& element = m_state.MessageCodes[static_cast<size_t>(MessageIndex)];
        // A gap before the marker ends the call, even when earlier codes have been keyed already.
        if (element.isEmpty()) {
            noteStepFailure(CallResult::Step::Message, CallResult::Failure::NoMessageData);
            failConnect(joined({QStringLiteral("送信データがありません．"),
                                QStringLiteral("致命的なエラーです．"),
                                QStringLiteral("作者に問い合わせてください．"),
                                QStringLiteral("処理を中断します．")}),
                        QStringLiteral("ｴﾗｰ名：Not Exist Send Message."));
            return false;
        }
        m_state.DialString = P + element + QStringLiteral(";");
        if (!connectExchange(CallResult::Step::Message, m_state.DialString, QString(),
                             QStringLiteral("ｴﾗｰ名：Can't Send AT of 3rd ConnectStep."),
                             QStringLiteral("ｴﾗｰ名：Time Out of 3rd ConnectStep.")))
            return false;
        ++MessageIndex;
        if (MessageIndex >= MessageResults::kCodeCount)
            throw CodedError(kSubscriptOutOfRange, "message codes without an end marker");
        const QString& next = m_state.MessageCodes[static_cast<size_t>(MessageIndex)];
        // Set before the wait, so that an abort or failure during the wait or in the last step
        // still reports that the whole message had been keyed.
        if (next == full || next == ok)
            m_result.messageKeyed = true;
        // A full message gets a fixed pause before its input is closed.
        milliseconds length = waitTime(4);
        // Replaces the configured wait 4 only after the last code. With wait 4 at 2 seconds, a
        // message closed by the other marker waits 2 s, a full one 10 s by tone and 15 s
        // otherwise.
        if (next == full)
            length = P == QStringLiteral("ATDT") ? kFullMessageWaitTone : kFullMessageWaitOther;
        if (!timedWait(4, length))
            return false;
        if (next == full || next == ok)
            return true;
    }
}

bool SendCall::lastConnectStep()
{
    m_state.DialString = m_state.DialCommand + QStringLiteral("1;");
    return connectExchange(CallResult::Step::LastStep, m_state.DialString, QString(),
                           QStringLiteral("ｴﾗｰ名：Can't Send AT of Last ConnectStep."),
                           QStringLiteral("ｴﾗｰ名：Time Out of Last ConnectStep."));
}

// ---- the driver ----

milliseconds SendCall::waitTime(int n) const
{
    // The setting counts whole seconds. It is widened before the multiplication, so the product
    // does not depend on how narrow the stored type is: 40 gives 40000 ms, more than 16 bits can
    // hold.
    return milliseconds{qint64{m_state.WaitTimeSetting[static_cast<size_t>(n)]} * 1000};
}

// Waits while keeping the window alive. The number must be 1 to 5, as it picks both the setting
// and the mark Timer1_Timer() sets. False means that the user aborted and endCall() has already
// run; the caller must simply return.
bool SendCall::timedWait(int n, milliseconds length)
{
    m_state.WaitMarks[static_cast<size_t>(n)] = false;
    m_state.StepNumber = static_cast<qint16>(n);
    // A wait time of 0 ends at once; there is no tick to wait for.
    if (length <= milliseconds::zero())
        return true;
    m_timers.start(CallTimer::Wait, length);
    while (!m_state.WaitMarks[static_cast<size_t>(n)]) {
        m_pump.yieldOnce();
        if (m_state.AbortRequested == kAbort) {
            endCall();
            return false;
        }
        // A device gone during the wait ends the call now, not at its end.
        try {
            m_port.checkDevice();
        } catch (const CodedError& error) {
            // By the last wait every code and the end code were answered:
            // the message is sent, and only the hang-up cannot be seen.
            if (n != kHangUpWait)
                throw;
            // The wait then counts as passed: the loop is left, true is returned and the driver
            // goes on to finishCompletedCall(), so the call is reported as completed with an
            // unconfirmed hang-up.
            m_result.hangUpConfirmed = false;
            m_result.errorDetail = detailOf(error);
            if (!m_result.errorDetail.isEmpty())
                qCWarning(lcCall).noquote() << m_result.errorDetail;
            break;
        }
    }
    m_timers.stop(CallTimer::Wait);
    return true;
}

void SendCall::endCall()
{
    // Closing the window stops its timers and closes a port left open; do
    // the same here so a host without a window is left clean too.
    m_timers.stopAll();
    // Several paths arrive here with the port already closed, after failStep() or an abort, or not
    // yet opened, after refused settings. close() has to accept both.
    m_port.close();
    m_view.closeWindow();
    m_view.showMainWindow();
}

// Opens the port, asking the user only when it is in use; any other error goes on to
// RunSendCall(). There is no limit on the retries: the question returns until the open succeeds or
// the user declines. On false the call has already been ended.
bool SendCall::openPort()
{
    for (;;) {
        try {
            m_port.open();
            return true;
        } catch (const CodedError& error) {
            if (error.code() != kPortInUse)
                throw;
            // The device and who holds it, under the question.
            const QString detail = detailOf(error);
            m_state.BoxAnswer =
                m_boxes.show(QStringLiteral("通信ポートエラー"),
                             QStringLiteral("通信ポート COM") + lastDigit(m_state.OpenedPort) +
                                 QStringLiteral(" が既に開かれています．") + kCr +
                                 QStringLiteral("この通信ポートを閉じますか？") +
                                 (detail.isEmpty() ? QString() : kCr + detail),
                             BoxIcon::Question, BoxButtons::YesNo);
            if (m_state.BoxAnswer != kAnswerYes) {
                m_result.end = CallResult::End::Declined;
                m_result.errorDetail = detail;
                endCall();
                return false;
            }
            // Yes: close it and open again, for as long as it stays busy.
            m_port.close();
        }
    }
}

void SendCall::RunSendCall()
{
    // Starts from a fresh result, so nothing of the previous call shows through. The test for
    // NotRun at the end relies on this as well.
    m_result = CallResult();
    try {
        runMainSequence();
    } catch (const CodedError& error) {
        const auto* portError = dynamic_cast<const PortError*>(&error);
        m_result.end = CallResult::End::PortFailure;
        m_result.errorCode = error.code();
        m_result.errorDetail = detailOf(error);
        m_result.errorHint = portError ? portError->hint() : QString();
        handleFailure(error.code(), m_result.errorDetail, m_result.errorHint);
    }
    // Every other way out that told no failure of its own was the abort.
    if (m_result.end == CallResult::End::NotRun)
        m_result.end = CallResult::End::Aborted;
}

// Last stop for errors thrown anywhere in the sequence. It logs detail and hint, shows one box and
// ends the call. An invalid port number gets its own text; any other code is shown as a number.
void SendCall::handleFailure(int code, const QString& detail, const QString& hint)
{
    // The device and the system's reason, under the box's own text; what
    // would let the user in on a line of its own.
    QString detailLine = detail.isEmpty() ? QString() : kCr + detail;
    if (!hint.isEmpty())
        detailLine += kCr + hint;
    if (!detail.isEmpty())
        qCWarning(lcCall).noquote() << detail;
    if (!hint.isEmpty())
        qCWarning(lcCall).noquote() << hint;
    if (code == kPortInvalid) {
        m_state.BoxAnswer = m_boxes.show(
            QStringLiteral("通信ポートエラー COM") + lastDigit(m_state.PortNumberSetting),
            QStringLiteral("通信ポートの番号が不正です．") + detailLine, BoxIcon::Exclamation,
            BoxButtons::Ok);
    } else {
        m_state.BoxAnswer = m_boxes.show(
            QStringLiteral("エラー"),
            QStringLiteral("未対応エラーです．プログラム開発者にご報告ください．") + kCr +
                QStringLiteral("ERROR Number : ") + QString::number(code) + detailLine,
            BoxIcon::Exclamation, BoxButtons::Ok);
    }
    endCall();
}

void SendCall::runMainSequence()
{
    // Must come first: the check below and every later step read the values this puts into the
    // shared state.
    LoadCallSettings();
    // Checked at the send request too; what was loaded now is what goes out.
    const SendRequest::Refusal unsafe =
        SendRequest::checkCommandTexts(m_state.OutsideNumberSetting, m_state.AddATSetting);
    if (unsafe != SendRequest::Refusal::None) {
        m_state.BoxAnswer =
            m_boxes.show(QStringLiteral("エラー"), SendRequest::commandTextRefusal(unsafe),
                         BoxIcon::Exclamation, BoxButtons::Ok);
        // Refused before the port is set up or opened, so no text that failed the check reaches
        // the modem.
        m_result.end = CallResult::End::SettingRefused;
        return endCall();
    }
    m_state.StepNumber = 0;
    // An earlier call that was aborted or failed leaves this at -1; without the reset the first
    // poll of the new call would end it.
    m_state.AbortRequested = 0;

    // Port number and line settings are given before the open, which uses them.
    m_port.setCommPort(m_state.PortNumberSetting);
    m_port.setSettings(kCallLineSettings);
    if (!openPort())
        return;
    m_state.ConnectState.clear();
    m_view.setPanelText(1, QStringLiteral("COM") + lastDigit(m_state.PortNumberSetting));
    m_view.setPanelEnabled(1, true);
    m_state.OpenedPort = m_state.PortNumberSetting;

    TestModem();
    // The steps return nothing; this flag is their only report, so it has to be tested after each
    // one before the next may write to the port.
    if (m_state.AbortRequested == kAbort)
        return endCall();
    SendAdditionalCommands();
    if (m_state.AbortRequested == kAbort)
        return endCall();

    m_view.setPanelEnabled(2, true);
    // Set before dialling, so that from here on the abort button closes the port itself and says
    // the line was cut.
    m_state.ConnectState = kConnect;
    m_state.DialCommand = dialStepPrefix(m_state.LineKindSetting);
    DialCenter();
    if (m_state.AbortRequested == kAbort) {
        m_timers.stop(CallTimer::Countdown);
        return endCall();
    }

    m_view.setStatusText(QStringLiteral("次の処理を待っています（待ち時間１）．．．"));
    m_view.repaint();
    // The connection time counts from the centre's OK to the dial command, so it includes all the
    // waits that follow.
    m_connectStart = m_clock.now();
    if (!timedWait(1, waitTime(1)))
        return;

    // Replaces the prefix used for dialling the centre. All later steps build their lines from
    // DialCommand, so this has to happen after DialCenter() and before ConnectStep().
    m_state.DialCommand = connectStepPrefix(m_state.LineKindSetting);
    ConnectStep();
    if (m_state.AbortRequested == kAbort) {
        m_timers.stop(CallTimer::Countdown);
        return endCall();
    }

    m_view.setStatusText(QStringLiteral("次の処理を待っています（待ち時間２）．．．"));
    m_view.repaint();
    if (!timedWait(2, waitTime(2)))
        return;

    // The order is that of the exchange, and the first step returning false skips the rest. Each
    // has then ended the call itself, so there is no endCall() here.
    if (!connectStep2() || !connectStep3() || !lastConnectStep())
        return;

    m_view.setStatusText(QStringLiteral("回線を切断しています．．．"));
    m_view.repaint();
    if (!timedWait(kHangUpWait, waitTime(kHangUpWait)))
        return;

    // The hang-up: closing the port drops the line; no command is sent.
    m_port.close();
    finishCompletedCall();
}

// Does the closing work of a successful call itself instead of calling endCall(), because the
// completion box has to come between closing the window and showing the main one. The port must be
// closed already.
void SendCall::finishCompletedCall()
{
    // The message is sent: a failing list or log must not say otherwise,
    // so their failures are told after the completion box.
    QStringList problems;
    m_result.end = CallResult::End::Completed;
    const RecordWrite recent = m_records.rememberNumber(m_state);
    // Only Kept counts as written and only Failed adds a line to the problem box; the log below is
    // treated the same way.
    m_result.recentWritten = recent.result == RecordWrite::Result::Kept;
    m_result.recentUnlocked = !recent.unlockedFrom.isEmpty();
    m_result.recentLockHeld = recent.unlockedFrom;
    if (m_result.recentUnlocked)
        qCWarning(lcCall).noquote() << recentListUnlockedNote(recent.unlockedFrom);
    if (recent.result == RecordWrite::Result::Failed)
        problems << QStringLiteral("送信先の履歴を保存できませんでした．") << recent.location;
    const RecordWrite logged =
        m_records.logRecord(m_state.DestinationNumber, m_state.MessageText, m_clock.now());
    m_result.logPath = logged.location;
    m_result.logWritten = logged.result == RecordWrite::Result::Kept;
    if (logged.result == RecordWrite::Result::Failed)
        problems << QStringLiteral("送信記録ファイルに書き込めませんでした．") << logged.location
                 << logged.reason;

    // A clock set back during the call would give a negative span, so it is held at 0. 125 seconds
    // become "02:05".
    const qint64 seconds = qMax<qint64>(0, m_connectStart.secsTo(m_clock.now()));
    const QString connectTime = QStringLiteral("%1:%2")
                                    .arg((seconds / 60) % 60, 2, 10, QChar(u'0'))
                                    .arg(seconds % 60, 2, 10, QChar(u'0'));
    m_result.connectTime = connectTime;

    // Stopped before the boxes are shown, so that no late tick updates a window that is being
    // closed.
    m_timers.stopAll();
    m_view.closeWindow();
    m_state.BoxAnswer = m_boxes.show(QStringLiteral("送信完了"),
                                     QStringLiteral("送信を完了しました．") + kCr + kCr +
                                         QStringLiteral("接続時間　") + connectTime,
                                     BoxIcon::Information, BoxButtons::Ok);
    if (!problems.isEmpty())
        m_state.BoxAnswer = m_boxes.show(QStringLiteral("エラー"), problems.join(kCr),
                                         BoxIcon::Exclamation, BoxButtons::Ok);
    m_view.showMainWindow();
}

} // namespace kelvaro
