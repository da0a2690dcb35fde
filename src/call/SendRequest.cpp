// SPDX-License-Identifier: GPL-3.0-or-later
#include "call/SendRequest.h"

#include "boxes/Boxes.h"
#include "call/CallSettings.h"
#include "message/MessageEncoder.h"
#include "settings/SettingRules.h"
#include "settings/SettingsStore.h"
#include "settings/TextOrder.h"
#include "state/SharedState.h"

#include <algorithm>

namespace kelvaro {

namespace {

// Decides whether one send request may go ahead and, if so, puts its texts into the shared state.
// run() tests the input, then the encoded message, then the stored settings, and leaves at the
// first failure through refuse(), which records the refusal, shows the box and returns false.
// Encoding the message already works on the shared state, so a later refusal over a setting comes
// after that change. The static helpers need no instance and hold no state.
const QString kMissing = QString::fromLatin1(SettingsStore::kMissing);

// The Keyboard rule only narrows the other one: a number must be dialable under both, and then
// each character must also be one the field accepts.
bool breaksRule(const QString& number, SendRequest::DestinationRule rule)
{
    if (!isDialableNumber(number))
        return true;
    return rule == SendRequest::DestinationRule::Keyboard &&
           !std::all_of(number.begin(), number.end(), isDestinationNumberCharacter);
}

} // namespace

SendRequest::SendRequest(const CallSettings& settings, SharedState& state, Boxes& boxes)
    : m_settings(settings), m_state(state), m_boxes(boxes)
{
}

bool SendRequest::run(const Input& input)
{
    // Cleared first, so refusal() does not report an earlier run after this one is accepted.
    m_refusal = Refusal::None;
    if (input.centreIndex < 0)
        return refuse(Refusal::NoCentre, QStringLiteral("接続先電話番号を指定してください．"));
    if (input.destinationNumber.isEmpty())
        return refuse(Refusal::NoDestination, QStringLiteral("送信先電話番号を指定してください．"));
    // Pasted or stored, the number goes into a dial command as it is.
    if (breaksRule(input.destinationNumber, input.destinationRule))
        return refuse(Refusal::BadDestination,
                      QStringLiteral("送信先電話番号に使用できない文字が含まれています．"));

    // The result comes back in MessageCheckResult: kMissing means no complaint, and any other
    // value is itself the text of the error box.
    EncodeMessage(input.messageText, m_state);
    if (m_state.MessageCheckResult != kMissing)
        return refuse(Refusal::Message, m_state.MessageCheckResult);

    // An absent port becomes "9", beyond the upper bound "8", so it is refused like a wrong one.
    const QString port = m_settings.portNumber.value_or(QStringLiteral("9"));
    if (textBefore(port, "1") || textAfter(port, "8"))
        return refuse(Refusal::Port, QStringLiteral("通信ポート番号の設定が不正です．"));

    const QString lineKind = m_settings.lineKind.value_or(QStringLiteral("99"));
    if (textBefore(lineKind, "0") || lineKind == QLatin1String("99"))
        return refuse(Refusal::LineKind, QStringLiteral("回線種別の設定が不正です．"));

    for (int n = 1; n <= 5; ++n) {
        // The array counts from 0 while the box names the times 1 to 5. An absent time becomes
        // kMissing, which is tested for by itself.
        const QString wait = m_settings.waitTimes[static_cast<size_t>(n - 1)].value_or(kMissing);
        if (textBefore(wait, "0") || wait == kMissing)
            return refuse(Refusal::WaitTime, QStringLiteral("待ち時間 %1 の値が不正です．").arg(n));
    }

    // Stored texts that the call puts into its command lines; a hand-edited
    // store must not smuggle a command of its own to the modem.
    const Refusal unsafe =
        checkCommandTexts(m_settings.outsideNumber.value_or(QString()),
                          {m_settings.additionalCommands[0].value_or(QString()),
                           m_settings.additionalCommands[1].value_or(QString())});
    if (unsafe != Refusal::None)
        return refuse(unsafe, commandTextRefusal(unsafe));

    // Written only after the last check, so these three assignments never happen for a refused
    // request.
    m_state.CenterDialNumber = centreNumber(input.centreEntry);
    m_state.DestinationNumber = input.destinationNumber;
    m_state.MessageText = input.messageText;
    return true;
}

SendRequest::Refusal
SendRequest::checkCommandTexts(const QString& outsideNumber,
                               const std::array<QString, 2>& additionalCommands)
{
    if (!isDialableNumber(outsideNumber))
        return Refusal::BadOutsideNumber;
    if (!std::all_of(additionalCommands.begin(), additionalCommands.end(),
                     isValidAdditionalCommand))
        return Refusal::BadAdditionalCommand;
    return Refusal::None;
}

QString SendRequest::commandTextRefusal(Refusal refusal)
{
    // Any value but BadOutsideNumber gives the additional command's text, None included, so call
    // this only after a check has failed.
    return refusal == Refusal::BadOutsideNumber
               ? QStringLiteral("外線発信番号に使用できない文字が含まれています．")
               : QStringLiteral("追加ATコマンドに使用できない文字が含まれています．");
}

QString SendRequest::centreNumber(const QString& centreEntry)
{
    // For "北海道(030-77-161)" the brackets are at 3 and 14, so start is 4 and 10 characters are
    // taken. Without a ")" end is -1 and the length is held at 0, which gives an empty number.
    const int start = int(centreEntry.indexOf(u'(')) + 1;
    const int end = int(centreEntry.indexOf(u')'));
    return centreEntry.mid(start, std::max(0, end - start));
}

bool SendRequest::isSettingRefusal(Refusal refusal)
{
    switch (refusal) {
    case Refusal::Port:
    case Refusal::LineKind:
    case Refusal::WaitTime:
    case Refusal::BadOutsideNumber:
    case Refusal::BadAdditionalCommand:
        return true;
    case Refusal::None:
    case Refusal::NoCentre:
    case Refusal::NoDestination:
    case Refusal::BadDestination:
    case Refusal::Message:
        return false;
    }
    return false;
}

bool SendRequest::refuse(Refusal refusal, const QString& text)
{
    // Set before the box is shown, so refusal() is already right while show() runs.
    m_refusal = refusal;
    m_state.BoxAnswer =
        m_boxes.show(QStringLiteral("エラー"), text, BoxIcon::Exclamation, BoxButtons::Ok);
    return false;
}

} // namespace kelvaro
