// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "call/CallRecordSink.h"

namespace kelvaro {

// The records of a dry run: nothing is kept, neither the recent list nor
// a send log, so nothing has to be wiped afterwards.
class DryRunRecords : public CallRecordSink
{
public:
    RecordWrite rememberNumber(SharedState&) override { return {}; }
    RecordWrite logRecord(const QString&, const QString&, const QDateTime&) override { return {}; }
};

} // namespace kelvaro
