// SPDX-License-Identifier: GPL-3.0-or-later
#include "modemsim/CallDecoder.h"

#include "message/CodeTable.h"

namespace kelvaro::modemsim {

namespace {

// Turns the dials of one call into a CallRecord. decode takes the centre and the destination from
// the first two dials, joins the rest into one keyed string and gives the record to StreamReader.
// That reader moves a single position through the string: setup codes, mode, then runs of message
// codes until the end code. A step that cannot go on writes result and error into the record and
// returns false, and its callers simply return, so the mode and text read up to then stay in the
// record.
const QString kNumeric = QStringLiteral("NUM");
const QString kCharacters = QStringLiteral("CHR");

// Row and column digits as keyed: "0" stands for 10.
QChar tableCharacter(int row, QChar column)
{
    // Column "1" becomes index 0 and "0" becomes index 9. The row comes in as a table index
    // already.
    const int col = column == u'0' ? 9 : column.digitValue() - 1;
    return codeTable().at(row).at(col);
}

// Works directly on the caller's record, which must outlive it, and serves for one reading, since
// the position never goes back.
class StreamReader
{
public:
    explicit StreamReader(CallRecord& record) : m_record(record), m_keyed(record.keyed) {}

    void read()
    {
        if (!expectSetup())
            return;
        if (!readMode(QStringLiteral("the input mode after the setup codes")))
            return;
        readMessage();
    }

private:
    bool atEnd() const { return m_pos >= m_keyed.size(); }
    // Callers check atEnd first. After the call m_pos equals the character's number counted from
    // 1, which is what invalid reports.
    QChar next() { return m_keyed.at(m_pos++); }

    void incomplete(const QString& where)
    {
        m_record.result = QStringLiteral("incomplete");
        m_record.error = QStringLiteral("call ended before the end code, in %1").arg(where);
    }

    // At the character just read, unless told where.
    void invalid(const QString& what) { invalid(what, m_pos); }
    void invalid(const QString& what, qsizetype at)
    {
        m_record.result = QStringLiteral("invalid");
        m_record.error = QStringLiteral("%1 at keyed character %2").arg(what).arg(at);
    }

    bool expectSetup()
    {
        const QString setup = QStringLiteral("##99#");
        // Keyed "##98#" stops at the fourth character: setup code '8' where '9' belongs.
        for (QChar want : setup) {
            if (atEnd()) {
                incomplete(QStringLiteral("the setup codes"));
                return false;
            }
            const QChar got = next();
            if (got != want) {
                invalid(QStringLiteral("setup code '%1' where '%2' belongs").arg(got).arg(want));
                return false;
            }
        }
        return true;
    }

    bool readMode(const QString& where)
    {
        if (atEnd()) {
            incomplete(where);
            return false;
        }
        const QChar mode = next();
        if (mode == u'1') {
            m_mode = kCharacters;
        } else if (mode == u'2') {
            m_mode = kNumeric;
        } else {
            invalid(QStringLiteral("mode code '%1' (only 1 and 2 exist)").arg(mode));
            return false;
        }
        // The record keeps the first mode of the call, while m_mode follows each later switch.
        if (m_record.mode.isEmpty())
            m_record.mode = m_mode;
        return true;
    }

    // One run of codes, up to its closing "#" or the twentieth character.
    // Returns false when the reading has ended (with the record's result set).
    bool readRun()
    {
        int inRun = 0;
        while (true) {
            // Tested before another character is taken, so the one after a full message is left to
            // readMessage. There only the end code fits; a "#" is invalid.
            if (m_record.message.size() == kMaxMessageLength)
                return true; // a full message closes its run without "#"
            if (atEnd()) {
                incomplete(QStringLiteral("the message codes"));
                return false;
            }
            const QChar c = next();
            if (c == u'#') {
                // Applies to the first run too, so a call without message text is never complete.
                if (inRun == 0) {
                    invalid(QStringLiteral("'#' closing an empty run"));
                    return false;
                }
                m_closedByHash = true;
                return true;
            }
            if (!c.isDigit()) {
                invalid(QStringLiteral("'%1' in the message codes").arg(c));
                return false;
            }
            if (m_mode == kNumeric) {
                // Row 0 holds the numeric characters, one digit each: "7" takes index 6.
                m_record.message += tableCharacter(0, c);
            } else {
                // A character code is two digits, so a call can end in the middle of one; the
                // error then names that place.
                if (atEnd()) {
                    incomplete(QStringLiteral("a character code"));
                    return false;
                }
                const QChar column = next();
                if (!column.isDigit()) {
                    invalid(
                        QStringLiteral("'%1' as the second digit of a character code").arg(column));
                    return false;
                }
                // Row 0 is taken by the numeric mode, so a keyed "0" means row 10: "05" reads row
                // 10, index 4.
                const int row = c == u'0' ? 10 : c.digitValue();
                m_record.message += tableCharacter(row, column);
            }
            ++inRun;
        }
    }

    void readMessage()
    {
        while (true) {
            // Reset for each run, because the flag must speak only of the run just read.
            m_closedByHash = false;
            if (!readRun())
                return;
            if (atEnd()) {
                incomplete(QStringLiteral("the end code"));
                return;
            }
            const QChar c = next();
            if (c == u'1') {
                finish();
                return;
            }
            // A mode switch needs a run closed by "#". After a run that ended because the message
            // was full, "3" is refused as well.
            if (c != u'3' || !m_closedByHash) {
                invalid(QStringLiteral("'%1' after a run (only the end code 1 or the mode switch "
                                       "3 may follow)")
                            .arg(c));
                return;
            }
            if (!readMode(QStringLiteral("a mode switch")))
                return;
        }
    }

    void finish()
    {
        if (!atEnd()) {
            // The position of the first character too many, not of the end code.
            invalid(QStringLiteral("'%1' keyed after the end code").arg(m_keyed.mid(m_pos)),
                    m_pos + 1);
            return;
        }
        m_record.result = QStringLiteral("complete");
        m_record.error.clear();
    }

    CallRecord& m_record;
    // Refers to the string inside m_record, so keyed must not change during the reading.
    const QString& m_keyed;
    // Index of the next character, and so also the number of characters read.
    qsizetype m_pos = 0;
    QString m_mode;
    bool m_closedByHash = false;
};

} // namespace

CallRecord CallDecoder::decode(const std::vector<Dial>& dials)
{
    CallRecord record;
    record.dials = dials;
    if (dials.empty()) {
        record.result = QStringLiteral("incomplete");
        record.error = QStringLiteral("nothing was dialled");
        return record;
    }
    record.centre = dials[0].number;
    if (dials.size() < 2) {
        record.result = QStringLiteral("incomplete");
        record.error = QStringLiteral("call ended before the destination number");
        return record;
    }
    record.destination = dials[1].number;
    // Joining removes the borders between dials, so a two-digit code may begin in one dial and end
    // in the next.
    for (std::size_t i = 2; i < dials.size(); ++i)
        record.keyed += dials[i].number;
    // With just two dials the keyed string is empty, and the reader reports the call as incomplete
    // in the setup codes.
    StreamReader(record).read();
    return record;
}

} // namespace kelvaro::modemsim
