// SPDX-License-Identifier: GPL-3.0-or-later
// Whole send calls on virtual time against a modem whose replies come from
// the fuzzer's bytes: the port holds every exchange to its rule as the call
// runs (FuzzPort), and the way the call ended must be the way its last
// exchange ended by that rule.
#include "FuzzCheck.h"
#include "FuzzPort.h"
#include "boxes/Boxes.h"
#include "call/CallSettings.h"
#include "call/CallView.h"
#include "call/SendCall.h"
#include "call/StoredCallRecords.h"
#include "call/VirtualClock.h"
#include "message/MessageEncoder.h"
#include "settings/SettingsLayout.h"
#include "settings/SettingsStore.h"
#include "state/SharedState.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <fuzzer/FuzzedDataProvider.h>
#include <memory>

using namespace kelvaro;
using namespace kelvaro::fuzz;

namespace {

// Takes the window's place and ignores everything but closing, which it counts so that the check
// after the call can demand exactly one closeWindow().
class QuietView : public CallView
{
public:
    void setStatusText(const QString&) override {}
    void setPanelText(int, const QString&) override {}
    void setPanelEnabled(int, bool) override {}
    void repaint() override {}
    void closeWindow() override { ++closed; }
    void showMainWindow() override {}
    int closed = 0;
};

// Answers at once instead of waiting for a person: a box with only an OK button gets OK, any other
// gets No. The count lets a failed step be held to a single box.
class OkBoxes : public Boxes
{
public:
    qint16 show(const QString&, const QString&, BoxIcon, BoxButtons buttons) override
    {
        ++shown;
        return buttons == BoxButtons::Ok ? kAnswerOk : kAnswerNo;
    }
    int shown = 0;
};

struct Scratch
{
    // Declared before the stores, so it is destroyed after them and the folder outlives the stores
    // kept in it.
    QTemporaryDir dir;
    std::unique_ptr<SettingsStore> plain;
    std::unique_ptr<SettingsStore> withCommand; // one additional command, "X1"

    explicit Scratch(const QString& base) : dir(base + QStringLiteral("/kelvaro-fuzz-call-XXXXXX"))
    {
        plain = makeStore(QStringLiteral("plain.conf"), QString());
        withCommand = makeStore(QStringLiteral("command.conf"), QStringLiteral("X1"));
    }
    std::unique_ptr<SettingsStore> makeStore(const QString& name, const QString& command)
    {
        auto store = std::make_unique<SettingsStore>(dir.filePath(name));
        namespace k = settingKeys;
        store->WriteSetting(k::portNumber.section, k::portNumber.key, QStringLiteral("1"));
        store->WriteSetting(k::lineKind.section, k::lineKind.key, QStringLiteral("0"));
        // The command is stored without its "AT": "X1" here belongs to the line "ATX1" that the
        // port is told of. The plain store gets an empty command, and its port knows "AT" alone.
        const SettingKey at0 = k::additionalCommand(0);
        store->WriteSetting(at0.section, at0.key, command);
        // Short waits: the rule is about the exchanges, not their pauses.
        for (int n = 1; n <= k::kWaitTimes; ++n) {
            const SettingKey wait = k::waitTime(n);
            store->WriteSetting(wait.section, wait.key, QStringLiteral("1"));
        }
        return store;
    }
    QString logPath() const { return dir.filePath(QStringLiteral("DialData.log")); }
};

Scratch* scratch = nullptr;

// None and Ok both give Failure::None, so a caller must rule them out before it compares.
CallResult::Failure failureOf(FuzzPort::End end)
{
    switch (end) {
    case FuzzPort::End::NoCarrier:
        return CallResult::Failure::NoCarrier;
    case FuzzPort::End::Error:
        return CallResult::Failure::Error;
    case FuzzPort::End::TimedOut:
        return CallResult::Failure::TimedOut;
    case FuzzPort::End::NoAnswer:
        return CallResult::Failure::NoAnswer;
    case FuzzPort::End::None:
    case FuzzPort::End::Ok:
        break;
    }
    return CallResult::Failure::None;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    // A port failure's device and reason stay in the result.
    QLoggingCategory::setFilterRules(QStringLiteral("kelvaro.call.warning=false"));
    const QString shm = QStringLiteral("/dev/shm");
    // One folder with its two stores serves every input; it is static so that the scratch pointer
    // stays valid after this function returns.
    static Scratch made(QFileInfo(shm).isDir() && QFileInfo(shm).isWritable() ? shm
                                                                              : QDir::tempPath());
    scratch = &made;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider provider(data, size);
    // Both choices are drawn before the port takes anything from the same provider, so they do not
    // depend on how the call runs. An empty input gives false twice: the plain store and the short
    // message.
    const bool withCommand = provider.ConsumeBool();
    const bool fullMessage = provider.ConsumeBool();
    SettingsStore& store = withCommand ? *scratch->withCommand : *scratch->plain;

    SharedState state;
    // The long message has 20 characters, the most that are accepted, in five runs with four
    // switches between characters and digits; the short one has two runs.
    const QString message = fullMessage ? QStringLiteral("アイウ１２３ＡＢＣアイウ１２３ＡＢＣアイ")
                                        : QStringLiteral("アイ１");
    EncodeMessage(message, state);
    state.MessageText = message;
    state.CenterDialNumber = QStringLiteral("030-77-161");
    state.DestinationNumber = QStringLiteral("0312345678");

    VirtualClock clock;
    QStringList retried{QStringLiteral("AT")};
    // This must agree with the store chosen above, or the port would judge "ATX1" by the wrong
    // rule.
    if (withCommand)
        retried << QStringLiteral("ATX1");
    FuzzPort port(clock, provider, state, retried);
    QuietView view;
    OkBoxes boxes;
    {
        // The inner scope ends the call and its records before the log file is removed.
        StoredCallRecords records(store, scratch->logPath());
        // The call's three clock arguments and the port share one clock, so waits and replies run
        // on the same virtual time.
        SendCall call(
            state, [&store] { return readCallSettings(store); }, records, port, clock, clock, clock,
            view, boxes);
        call.RunSendCall();

        const CallResult& result = call.result();
        const FuzzPort::End end = port.lastEnd();
        // This must hold however the call ended, so it comes before the switch.
        check(!port.isOpen() && !clock.anyTimerActive() && view.closed == 1,
              QStringLiteral("the call left the port, a timer or the window"));
        switch (result.end) {
        case CallResult::End::Completed:
            // An OK alone is not enough: it must answer "ATDT1;", so a call that stopped after an
            // earlier line and still reported completion is caught.
            check(end == FuzzPort::End::Ok && port.lastLine() == QStringLiteral("ATDT1;"),
                  QStringLiteral("completed, but the last line \"%1\" did not end in OK")
                      .arg(port.lastLine()));
            break;
        case CallResult::End::StepFailed:
            // Without the first two tests, a result with no failure kind would match an exchange
            // that ended in Ok or None. An exchange ended by NoCarrier must give
            // Failure::NoCarrier, and so on.
            check(end != FuzzPort::End::Ok && end != FuzzPort::End::None &&
                      result.failure == failureOf(end),
                  QStringLiteral("failed at \"%1\" with another kind than its reply")
                      .arg(port.lastLine()));
            check(boxes.shown == 1, QStringLiteral("a failure without its one box"));
            break;
        default:
            check(false, QStringLiteral("the call ended in neither way (%1)").arg(int(result.end)));
        }
    }
    // The log is removed after each input so that records do not pile up or reach the next one;
    // the stores stay.
    QFile::remove(scratch->logPath());
    return 0;
}
