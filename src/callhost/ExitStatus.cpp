// SPDX-License-Identifier: GPL-3.0-or-later
#include "callhost/ExitStatus.h"

#include "call/CallResult.h"
#include "call/PortErrorCodes.h"
#include "core/CodedError.h"

#include <sysexits.h>

namespace kelvaro::exitstatus {

// Turns the result of a call into an exit status and into a word for the record. ofCall() and
// outcomeOf() both switch on how the call ended; ofCall() leaves port failures to ofPortFailure(),
// which sorts them by error code. The assertion ties the header's plain numbers to the system's
// sysexits.h, so a mismatch stops the build.
static_assert(kSent == EX_OK && kUsage == EX_USAGE && kData == EX_DATAERR &&
              kUnavailable == EX_UNAVAILABLE && kSoftware == EX_SOFTWARE &&
              kTemporary == EX_TEMPFAIL && kConfig == EX_CONFIG);

namespace {

int ofPortFailure(int code)
{
    switch (portFailureKind(code)) {
    case PortFailureKind::CannotBeUsed:
        return kUnavailable;
    case PortFailureKind::InUse:
    case PortFailureKind::FailedInUse:
        return kTemporary;
    case PortFailureKind::NotAPortCode:
        // Not a port code, so the number itself decides below: the overflow code gives 78, another
        // one 70.
        break;
    }
    // A stored port or wait time too large for its number.
    return code == kOverflowErrorCode ? kConfig : kSoftware;
}

} // namespace

int ofCall(const CallResult& result)
{
    switch (result.end) {
    case CallResult::End::Completed:
        return kSent;
    case CallResult::End::Declined:
    case CallResult::End::Aborted:
        return kTemporary;
    case CallResult::End::SettingRefused:
        return kConfig;
    case CallResult::End::PortFailure:
        return ofPortFailure(result.errorCode);
    case CallResult::End::StepFailed:
        // Missing message data will not mend itself by a retry, so it gives 70; other failed steps
        // give 75.
        return result.failure == CallResult::Failure::NoMessageData ? kSoftware : kTemporary;
    case CallResult::End::NotRun:
        break;
    }
    // Reached for NotRun, and for a value of End that has no case above.
    return kSoftware;
}

QString outcomeOf(const CallResult& result)
{
    switch (result.end) {
    case CallResult::End::Completed:
        return QStringLiteral("sent");
    case CallResult::End::Declined:
        return QStringLiteral("port-busy");
    case CallResult::End::Aborted:
        return QStringLiteral("aborted");
    case CallResult::End::SettingRefused:
        return QStringLiteral("refused");
    case CallResult::End::PortFailure:
        return QStringLiteral("port-failure");
    case CallResult::End::StepFailed:
        return QStringLiteral("step-failed");
    case CallResult::End::NotRun:
        break;
    }
    return QStringLiteral("not-run");
}

} // namespace kelvaro::exitstatus
