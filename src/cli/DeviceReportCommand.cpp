// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/DeviceReportCommand.h"

#include "call/ModemTexts.h"
#include "call/PortError.h"
#include "call/PortErrorCodes.h"
#include "call/QtEventPump.h"
#include "callhost/DeviceHealth.h"
#include "callhost/ExitStatus.h"
#include "callhost/RunPreparation.h"
#include "cli/ConsoleFront.h"
#include "cli/DeviceCheckModule.h"
#include "cli/SendOptions.h"
#include "port/DeviceAccess.h"
#include "port/PortHolder.h"
#include "port/TtyModemPort.h"
#include "port/UucpLock.h"
#include "settings/SettingsStore.h"

#include <QFile>
#include <QTextStream>
#include <QTimer>
#include <cerrno>
#include <chrono>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvaro {

namespace {

using std::chrono::milliseconds;

// As one attempt of the call's modem test; the second catches a modem
// that drops the first characters after being opened.
constexpr milliseconds kAnswerWait{3000};
// Reports on the devices of a run and dials nothing. execute() opens the store, takes the device
// list from it and the options, and hands the list to one of two reports. printStatus() writes one
// line for each device from its file, locks, holder and access rights. printCheck() writes the
// module's findings and then, unless these rule it out, has askAt() open the device and send AT;
// the results are merged by worse() into one exit status.
constexpr int kAttempts = 2;

// The worse of two statuses: a device that cannot be used over one that
// may serve later.
int worse(int a, int b)
{
    // The list runs from the worst status down, and the first one found in either argument wins:
    // kTemporary and kUnavailable give kUnavailable in both orders. A status that is neither
    // counts as kSent.
    for (const int status : {exitstatus::kUnavailable, exitstatus::kTemporary})
        if (a == status || b == status)
            return status;
    return exitstatus::kSent;
}

// The first check that applies gives the answer, so their order matters: a device that is both
// held by another program and closed to this user is told as busy, not as denied.
QString statusOf(const QString& device)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(device).constData(), &st) != 0) {
        // Saved at once, since a later call may overwrite errno. ENOTDIR means that a part of the
        // path is not a folder, so nothing can be there either; another error, such as EACCES,
        // leaves open whether the device exists.
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            return QStringLiteral("missing");
        return QStringLiteral("cannot be looked at (%1)").arg(qt_error_string(error));
    }
    // stat() follows symbolic links, so a link to a serial device passes, while a plain file or a
    // folder stops here.
    if (!S_ISCHR(st.st_mode))
        return QStringLiteral("not a character device");
    const qint64 me = ::getpid();
    for (const QString& path : UucpLock::lockPathsFor(device, UucpLock::defaultFolders())) {
        const std::optional<UucpLockInfo> lock = UucpLock::read(path);
        // A lock counts only if its process still runs and is not this one; a lock left by a dead
        // process does not make the device busy.
        if (lock && lock->alive && lock->pid != me)
            return QStringLiteral("busy: ") + PortHolder::fromLock(*lock).text();
    }
    // Asked only when no lock named a living holder.
    if (const std::optional<PortHolder> holder = PortHolder::find(device))
        return QStringLiteral("busy: ") + holder->text();
    const DeviceAccess access = DeviceAccess::of(device);
    if (!access.mayOpen) {
        const QString hint = access.hint();
        return QStringLiteral("denied") +
               (hint.isEmpty() ? QString() : QStringLiteral(": ") + hint);
    }
    return QStringLiteral("free");
}

// What askAt() found: the line to print, the status to merge and the locks passed over. The status
// starts as kSent, and each way out of askAt() but the OK reply changes it.
struct Answer
{
    int status = exitstatus::kSent;
    QString line;
    QList<UucpLock::PassedOver> passedOver;
};

// Opens the device, sends AT and reads what comes back; dials nothing.
Answer askAt(const QString& device)
{
    Answer answer;
    // The port asks for its device by number. This function gives the same device for each number,
    // so the 1 set below only has to be some number.
    TtyModemPort port([&device](qint16) { return device; });
    try {
        port.setCommPort(1);
        port.setSettings(kCallLineSettings);
        port.open();
    } catch (const PortError& error) {
        // Taken on this path too, since locks may have been passed over before the opening failed.
        answer.passedOver = port.passedOverLocks();
        // A port in use may serve later and is temporary; other opening errors make the device
        // unavailable.
        const bool usable = error.code() == kPortInUse;
        answer.status = usable ? exitstatus::kTemporary : exitstatus::kUnavailable;
        answer.line = QStringLiteral("AT: not sent, the device does not open (%1): %2")
                          .arg(error.code())
                          .arg(error.detailLine().isEmpty() ? error.reason() : error.detailLine());
        return answer;
    }
    answer.passedOver = port.passedOverLocks();
    QtEventPump pump;
    try {
        for (int attempt = 1; attempt <= kAttempts; ++attempt) {
            // Input left from before this try is dropped, and reply starts empty, so that old
            // bytes are not taken for the answer.
            port.discardInput();
            port.write(QStringLiteral("AT\r"));
            bool over = false;
            // Declared after the flag it sets, so the timer is destroyed first and cannot write to
            // a flag that is gone.
            QTimer deadline;
            deadline.setSingleShot(true);
            deadline.setTimerType(Qt::PreciseTimer);
            QObject::connect(&deadline, &QTimer::timeout, [&over] { over = true; });
            deadline.start(kAnswerWait);
            QString reply;
            while (!over) {
                // The timer fires only while events are handled, so the loop needs this call to
                // end: without it the flag would stay false.
                pump.yieldOnce();
                // Pieces are joined because one reply may arrive over several reads, with a token
                // split between them.
                reply += port.readAll();
                if (reply.contains(kOkToken)) {
                    answer.line = QStringLiteral("AT: OK");
                    return answer;
                }
                if (reply.contains(kErrorToken)) {
                    answer.status = exitstatus::kTemporary;
                    answer.line = QStringLiteral("AT: ERROR");
                    return answer;
                }
            }
        }
    } catch (const PortError& error) {
        answer.status = exitstatus::kTemporary;
        answer.line = QStringLiteral("AT: the device failed (%1): %2")
                          .arg(error.code())
                          .arg(error.detailLine());
        return answer;
    }
    // Reached only when no try brought OK or ERROR: 2 tries of 3000 ms, printed as 3 s each, so
    // about 6 s in all.
    answer.status = exitstatus::kTemporary;
    answer.line = QStringLiteral("AT: no answer in %1 tries of %2 s")
                      .arg(kAttempts)
                      .arg(kAnswerWait.count() / 1000);
    return answer;
}

} // namespace

// The state of a device goes into its line only; the returned status is the same for each list.
int DeviceReportCommand::printStatus(const QStringList& devices, QTextStream& out)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Read once before the loop, so that all lines are judged by the same moment.
    const auto resting = DeviceHealth().resting(now);
    for (const QString& device : devices) {
        QString line = device + QStringLiteral(": ") + statusOf(device);
        // A rest is added to the state and does not replace it, so a line can read "free; resting
        // until ...".
        if (const auto rest = resting.constFind(device); rest != resting.cend())
            line +=
                QStringLiteral("; resting until %1 (%2)")
                    .arg(rest->until.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                         rest->reason);
        out << line << Qt::endl;
    }
    return exitstatus::kSent;
}

// A device that fails does not stop the others. One that answers and one that is busy give
// kTemporary together; a missing one beside them makes it kUnavailable.
int DeviceReportCommand::printCheck(const QStringList& devices, QTextStream& out)
{
    DeviceCheckModule module;
    QString unloaded;
    // Loaded once for all devices. A failed load does not end the check: the reason is printed in
    // place of the diagnosis.
    const bool loaded = module.load(&unloaded);
    int status = exitstatus::kSent;
    for (qsizetype i = 0; i < devices.size(); ++i) {
        const QString& device = devices[i];
        if (i > 0)
            out << Qt::endl;
        DeviceCheckFindings findings;
        if (loaded) {
            // Modem numbers count from 1, the list from 0: the first device is number 1.
            findings = module.diagnose(device, static_cast<int>(i + 1));
        } else {
            findings.lines << QStringLiteral("device: ") + device
                           << QStringLiteral("diagnosis: the device-check module cannot be "
                                             "loaded: ") +
                                  unloaded;
            // Without the module only a missing path is looked for here; denied and busy stay as
            // the findings start.
            findings.missing = !QFile::exists(device);
        }
        for (const QString& line : findings.lines)
            out << line << Qt::endl;
        if (findings.missing || findings.denied) {
            out << QStringLiteral("AT: not sent, ")
                << (findings.missing ? QStringLiteral("there is no such device")
                                     : QStringLiteral("this user may not open it"))
                << Qt::endl;
            status = worse(status, exitstatus::kUnavailable);
            continue;
        }
        if (findings.busy) {
            // Opening it, and closing it again, would drop DTR under the
            // other program's call.
            out << QStringLiteral("AT: not sent, another program holds it") << Qt::endl;
            status = worse(status, exitstatus::kTemporary);
            continue;
        }
        const Answer answer = askAt(device);
        for (const UucpLock::PassedOver& passed : answer.passedOver)
            out << QStringLiteral("lock: %1 passed over%2")
                       .arg(passed.lock.path,
                            passed.removed ? QStringLiteral(" and removed") : QString())
                << Qt::endl;
        out << answer.line << Qt::endl;
        status = worse(status, answer.status);
    }
    return status;
}

SendOutcome DeviceReportCommand::execute(const SendOptions& options, Console& console)
{
    SettingsStore store;
    if (store.fileProblem() != SettingsStore::FileProblem::None) {
        const SendOutcome outcome = SendOutcome::refused(
            exitstatus::kConfig, QStringLiteral("store-unusable"),
            QStringLiteral("the settings store cannot be used: ") + store.location());
        console.err << ConsoleFront::noteLine(outcome.record.error) << Qt::endl;
        return outcome;
    }
    // devices() only reads. prepareStore(), the step that writes to the store, is not called for a
    // report.
    const QStringList devices = RunPreparation(store, options).devices();
    if (devices.isEmpty()) {
        // An empty list ends here as a refusal, since the reports would print nothing for it and
        // return kSent.
        const SendOutcome outcome =
            SendOutcome::refused(exitstatus::kConfig, QStringLiteral("refused"),
                                 QStringLiteral("the stored port names no device; give --device"),
                                 QStringLiteral("port"));
        console.err << ConsoleFront::noteLine(outcome.record.error) << Qt::endl;
        return outcome;
    }
    const int status = options.deviceReport == SendOptions::DeviceReport::Status
                           ? printStatus(devices, console.out)
                           : printCheck(devices, console.out);
    SendOutcome outcome;
    // kSent stands for plain success here, though no message was sent. The word follows the merged
    // status, so one device that fails its check makes the whole run "not-free".
    outcome.finish(status, status == exitstatus::kSent ? QStringLiteral("free")
                                                       : QStringLiteral("not-free"));
    return outcome;
}

} // namespace kelvaro
