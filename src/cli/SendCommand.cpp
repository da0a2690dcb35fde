// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/SendCommand.h"

#include "callhost/ExitStatus.h"
#include "cli/ConsoleFront.h"
#include "cli/MessageInput.h"
#include "cli/SendOptions.h"
#include "message/CodeTable.h"

#include <QFile>
#include <QTextStream>

namespace kelvaro {

namespace {

// Every command line the call would send and when, for a dry run without
// --json.
void listDryRun(const SendRecord& record, QTextStream& out)
{
    // The head line gives the text as sent, its mode and its codes; the command lines follow in
    // recorded order.
    out << QStringLiteral("message %1 (%2): %3")
               .arg(record.messageSent, record.mode, record.codes.join(QStringLiteral(" / ")))
        << Qt::endl;
    // Milliseconds become seconds with three decimals, right-aligned in nine columns so that the
    // times line up: 1500 gives "1.500 s" after four spaces.
    auto stamp = [](qint64 ms) { return QStringLiteral("%1 s").arg(ms / 1000.0, 9, 'f', 3); };
    for (const RecordingPort::Line& line : record.lines)
        out << stamp(line.atMs) << QStringLiteral("  ") << line.line << Qt::endl;
    // Only a completed call gets the closing hang-up line; one that ended otherwise stops at its
    // last recorded line.
    if (record.call.end == CallResult::End::Completed)
        out << stamp(record.hangUpMs) << QStringLiteral("  (hang-up: the port is closed)")
            << Qt::endl;
}

} // namespace

// Takes the message from the words or standard input, sends it and prints the notes. The
// destination must be set, as it is dereferenced unchecked.
SendOutcome SendCommand::execute(const SendOptions& options, Console& console)
{
    ConsoleFront front(options, console.err);
    QString message = MessageInput::fromWords(options.messageWords);
    if (options.messageFromStdin) {
        QFile input;
        const std::optional<MessageInput::Text> text =
            input.open(stdin, QIODevice::ReadOnly) ? MessageInput::fromInput(input) : std::nullopt;
        // A refusal here returns before any call is made, so it prints its own notes instead of
        // reaching the printNotes below.
        const auto refused = [&](const QString& reason) {
            const SendOutcome outcome =
                SendOutcome::refused(exitstatus::kData, QStringLiteral("refused"), reason,
                                     QStringLiteral("message"), *options.destination);
            front.printNotes(outcome.notes);
            return outcome;
        };
        if (!text)
            return refused(QStringLiteral("standard input is not UTF-8 text"));
        // Only its beginning was kept: fitted, the page comes from it;
        // without fitting, a text that long is one too long for a page.
        if (text->cut && !options.fit)
            return refused(QStringLiteral("standard input holds more than %1 KiB; at most %2 "
                                          "characters can be sent")
                               .arg(MessageInput::kKeptBytes / 1024)
                               .arg(kMaxMessageLength));
        // Replaces the text joined from the words, which is empty when the message comes from
        // standard input.
        message = text->text;
    }

    HeadlessCall call(options, front.hostFront());
    const SendOutcome outcome = call.send(*options.destination, message);
    front.printNotes(outcome.notes);
    // The listing goes to standard output, where --json puts its record, so the two are never
    // mixed. Notes go to standard error through the front.
    if (outcome.record.dryRun && outcome.record.hangUpKnown && !options.json)
        listDryRun(outcome.record, console.out);
    return outcome;
}

} // namespace kelvaro
