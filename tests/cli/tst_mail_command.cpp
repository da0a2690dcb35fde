// SPDX-License-Identifier: GPL-3.0-or-later
// kelvaro-send --mail as a mail system's pipe transport runs it: a mail on
// standard input, the modem simulator on the other end, the exit status
// and the call record as the evidence.
#include "core/EscapedText.h"
#include "mail/FakeSystemLogger.h"
#include "mail/LargeMails.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The numbers of sysexits.h: 65 is EX_DATAERR, 77 EX_NOPERM and 75 EX_TEMPFAIL. A pipe transport
// keeps the mail queued on 75 and returns it to its sender on the other two.
constexpr int kSent = 0;
constexpr int kBounceData = 65;
constexpr int kBounceNotAllowed = 77;
constexpr int kTryLater = 75;
constexpr int kProcessTimeoutMs = 60000;

// Finds both kelvaro-send and modemsim, so KELVARO_BIN_DIR has to name the one folder that holds
// them.
QString program(const QString& name)
{
    return QDir(qEnvironmentVariable("KELVARO_BIN_DIR")).filePath(name);
}

// A fixture that cannot be read ends the whole test program: the rows call this while the table is
// being built, and an empty mail would only fail later with a misleading outcome.
QByteArray fixture(const QString& name)
{
    QFile file(QStringLiteral(KELVARO_MAIL_FIXTURES "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read fixture %s", qPrintable(file.fileName()));
    return file.readAll();
}

QByteArray mailWithSubject(const QByteArray& subject)
{
    return "From: ops@example.org\nTo: 0312345678@pager.example.org\nSubject: " + subject +
           "\nMIME-Version: 1.0\nContent-Type: text/plain; charset=UTF-8\n\nbody\n";
}

// The simulator on a link in the test's folder, with its records and log
// in files there.
class Simulator
{
public:
    // Tests declare the simulator after the temporary folder, so it is stopped first, while its
    // link, records and log still have a folder to be in.
    ~Simulator()
    {
        m_process.terminate();
        m_process.waitForFinished(5000);
    }

    // Returns true once the simulator has printed a line that starts with "/" on standard output.
    // That line is the sign to go on; running kelvaro-send before it could find no device at the
    // link.
    bool start(const QString& folder, const QStringList& faults)
    {
        m_link = folder + QStringLiteral("/modem");
        m_records = folder + QStringLiteral("/calls.jsonl");
        m_log = folder + QStringLiteral("/modem.log");
        QStringList arguments{QStringLiteral("--link"),   m_link,
                              QStringLiteral("--record"), m_records,
                              QStringLiteral("--log"),    m_log};
        for (const QString& fault : faults)
            arguments << QStringLiteral("--fault") << fault;
        // Only standard error is passed on to the test's output. Standard output stays readable
        // here, since the ready line comes on it.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(program(QStringLiteral("modemsim")), arguments);
        // The order matters: each step runs only if the one before succeeded, and each wait has
        // QProcess's default time limit, so a simulator that fails to start gives false and not a
        // hang.
        return m_process.waitForStarted() && m_process.waitForReadyRead() &&
               m_process.readLine().startsWith('/');
    }

    QString link() const { return m_link; }

    // Reads the file anew on each call, one JSON object to a line. A file that does not exist
    // gives an empty list, which is how a run without a call looks. A line that is not valid JSON
    // still counts, as an empty object.
    QList<QJsonObject> records() const
    {
        QList<QJsonObject> list;
        QFile file(m_records);
        if (file.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : file.readAll().split('\n')) {
                // The newline after the last record leaves an empty piece at the end of split().
                if (!line.isEmpty())
                    list.append(QJsonDocument::fromJson(line).object());
            }
        }
        return list;
    }

    // Whether anything opened the device.
    bool wasOpened() const
    {
        QFile file(m_log);
        // The log covers the simulator's whole life, so the run that saves the settings counts
        // too: a test that expects false also expects --save to leave the device alone.
        return file.open(QIODevice::ReadOnly) && file.readAll().contains("device opened");
    }

private:
    QProcess m_process;
    QString m_link;
    QString m_records;
    QString m_log;
};

// What one run of the program left behind. The -1 stays when the program crashed, did not start or
// ran out of time; it equals none of the statuses the tests expect, so such a run fails their
// first comparison.
struct Run
{
    int exitCode = -1;
    QByteArray err;
    QByteArray out;
};

bool isControl(char16_t c)
{
    // The second range joins DEL (0x7F) to the C1 controls (0x80 to 0x9F), which follow it
    // directly. U+00A0, the no-break space, is the first character past it.
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// A control byte of the text: C0, DEL, or C1 as UTF-8 writes it; but for
// the line ends of its lines.
QString controlIn(const QByteArray& text)
{
    // Returns an empty string when there is nothing to report, otherwise a description of the
    // first hit. CR is reported, as only LF is let through.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const uchar c = uchar(text[i]);
        if (c == '\n')
            continue;
        // UTF-8 writes U+0080 to U+009F as 0xC2 and a second byte of the same value: U+009B is C2
        // 9B. The second byte is needed for the decision, as C2 A0 is an ordinary no-break space.
        // The report percent-encodes the text, so that a failure does not send the control bytes
        // to the terminal that shows it.
        if (c < 0x20 || c == 0x7F ||
            (c == 0xC2 && i + 1 < text.size() && uchar(text[i + 1]) >= 0x80 &&
             uchar(text[i + 1]) <= 0x9F))
            return QStringLiteral("byte %1 at %2 of: %3")
                .arg(c, 2, 16, QChar(u'0'))
                .arg(i)
                .arg(QString::fromUtf8(text.toPercentEncoding(" :;,.<>()=@'\"/-_")));
    }
    return QString();
}

// A control character in a value of the JSON record: none at all, but for
// a box's CR line breaks and the modem's own traffic.
QString controlIn(const QJsonValue& value, const QString& where)
{
    if (value.isString()) {
        const QString text = value.toString();
        // The path tells a box's text from other strings: for "record.x.text" a CR is allowed, for
        // "record.x.title" it is reported. No other control character is allowed in either.
        const bool boxText = where.endsWith(QLatin1String(".text"));
        for (const QChar c : text)
            if (isControl(c.unicode()) && !(boxText && c == u'\r'))
                return where + QStringLiteral(": ") + kelvaro::escapedText(text);
    } else if (value.isArray()) {
        const QJsonArray array = value.toArray();
        // Elements keep the array's own path without an index, so strings in an array named "text"
        // get the same allowance for CR.
        for (qsizetype i = 0; i < array.size(); ++i)
            if (const QString found = controlIn(array[i], where); !found.isEmpty())
                return found;
    } else if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto member = object.begin(); member != object.end(); ++member) {
            // Skips the member and whatever is below it, at any depth of the record.
            if (member.key() == QLatin1String("lines"))
                continue;
            if (const QString found = controlIn(*member, where + u'.' + member.key());
                !found.isEmpty())
                return found;
        }
    }
    return QString();
}

// kelvaro-send with a settings store and data folder of the test's own.
class Gateway
{
public:
    // The folder is the caller's and has to outlive the object. Runs of one Gateway share its
    // settings store, which is why a test can save the setup in one run and send the mail in the
    // next.
    explicit Gateway(const QString& folder) : m_folder(folder)
    {
        QDir(folder).mkpath(QStringLiteral("config"));
        QDir(folder).mkpath(QStringLiteral("data"));
    }

    // Runs the program once, to its end, and collects status and both outputs. It must not be
    // given an interactive command: standard input is closed after the input given.
    Run run(const QStringList& arguments, const QByteArray& input = QByteArray()) const
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_folder + QStringLiteral("/config"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_folder + QStringLiteral("/data"));
        environment.insert(QStringLiteral("XDG_STATE_HOME"), m_folder + QStringLiteral("/state"));
        process.setProcessEnvironment(environment);
        // The send log of the test's own, not the one beside the program.
        QStringList all = arguments;
        // A test that passes its own --log keeps it; otherwise the option would be there twice.
        if (!all.contains(QStringLiteral("--log")))
            all << QStringLiteral("--log") << m_folder + QStringLiteral("/data/DialData.log");
        process.start(program(QStringLiteral("kelvaro-send")), all);
        // write() only queues the bytes; they go out while waitForFinished() runs. Closing the
        // channel takes effect after the last of them and gives the program its end of file,
        // without which a reader of standard input would wait until the time limit.
        process.write(input);
        process.closeWriteChannel();
        Run result;
        // A timeout or crash returns the untouched Run, with -1 and no output. The process object
        // then goes out of scope, which kills a program still running.
        if (!process.waitForFinished(kProcessTimeoutMs) ||
            process.exitStatus() != QProcess::NormalExit)
            return result;
        result.exitCode = process.exitCode();
        result.err = process.readAllStandardError();
        result.out = process.readAllStandardOutput();
        return result;
    }

    // The settings file the program writes under the XDG_CONFIG_HOME set in run(). It is there
    // only after a run with --save.
    QString storeFile() const { return m_folder + QStringLiteral("/config/Pirouna.conf"); }

private:
    QString m_folder;
};

// Saved by a first run, so that the mail runs need only the options a mail system gives. The waits
// are all zero to keep the calls short. The device is missing here because its path lies in each
// test's own folder; tests add it with --device.
const QStringList kTestSetup{QStringLiteral("--save"),   QStringLiteral("--port"),
                             QStringLiteral("COM1"),     QStringLiteral("--line-kind"),
                             QStringLiteral("0"),        QStringLiteral("--waits"),
                             QStringLiteral("0,0,0,0,0")};

} // namespace

// The slots share no state: each makes its own temporary folder, and those that dial start their
// own simulator there. Their common course is to start the simulator, save the setup, run the
// mail, then compare status, record and the calls the simulator saw.
class TestMailCommand : public QObject
{
    Q_OBJECT

private slots:
    void page_data();
    void page();
    void hostileMail_data();
    void hostileMail();
    void refusedStoredSettingIsTriedAgain();
    void mailOptionsNeedMail();
    void recordGoesToTheMailLog();
    void mailReaderMissing();
    void mailLibrariesOnlyForMail();
};

void TestMailCommand::page_data()
{
    QTest::addColumn<QByteArray>("mail");
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("faults");
    QTest::addColumn<int>("status");
    // Matched as a part of the record, so a row stops where the text starts to vary:
    // "connect=00:0" leaves the last digit of the seconds open, and "error 8002: " leaves out the
    // system's own wording.
    QTest::addColumn<QString>("outcome"); // the call record from "outcome=" on
    QTest::addColumn<QString>("keyed");   // the message the simulator decoded; empty: none
    QTest::addColumn<QString>("fitted");  // the record's fitted= at its end; empty: none

    // Stands in two columns: first for no further arguments, then for no faults.
    const QStringList none;
    const QString allow = QStringLiteral("--allow");
    // clang-format off
    QTest::newRow("ISO-2022-JP subject") << fixture("iso-2022-jp-subject.eml") << "ops@example.org" << none << none << kSent << "sent, connect=00:0" << "ＷＥＢ０１　タ゛ウン" << "";
    QTest::newRow("first body line, CR LF") << fixture("empty-subject-crlf.eml") << "ops@example.org" << none << none << kSent << "sent, connect=00:0" << "ＤＩＳＫ　ＦＵＬＬ　ＯＮ　ＤＢ２" << "";
    // The sender is not listed itself. The line "@mon.example.org" in the list that page() writes
    // lets its whole domain through.
    QTest::newRow("allowed by its domain") << mailWithSubject("disk full") << "nagios@mon.example.org" << QStringList{allow} << none << kSent << "sent, connect=00:0" << "ＤＩＳＫ　ＦＵＬＬ" << "";
    QTest::newRow("NO CARRIER before the message") << mailWithSubject("TEST") << "ops@example.org" << none << QStringList{"no-carrier@1:ATDT0312345678*"} << kTryLater << "deferred (the modem answered NO CARRIER to the destination number), connect=-" << "" << "";
    // Here the message had been keyed before the line dropped, yet the mail is still to be tried
    // again: a page may arrive twice rather than be lost.
    QTest::newRow("NO CARRIER to the end code") << mailWithSubject("TEST") << "ops@example.org" << none << QStringList{"no-carrier@2:ATDT1;"} << kTryLater << "deferred (the modem answered NO CARRIER to the end code; the message may have arrived), connect=-" << "" << "";
    QTest::newRow("ERROR to the centre's dial") << mailWithSubject("TEST") << "ops@example.org" << none << QStringList{"error:ATDT030*"} << kTryLater << "deferred (the modem answered ERROR to the dial of the message centre), connect=-" << "" << "";
    // The device given with the mail wins over the one saved in the setup, which is the
    // simulator's.
    QTest::newRow("no such device") << mailWithSubject("TEST") << "ops@example.org" << QStringList{"--device", "/nonexistent/tty"} << none << kTryLater << "deferred (the port failed with error 8002: " << "" << "";
    QTest::newRow("no text part") << fixture("html-only.eml") << "ops@example.org" << none << none << kBounceData << "bounced (the mail has no Subject and no text/plain part to take the message from), connect=-" << "" << "";
    // The subject has 36 characters: 10 for "[FIRING:1]", a space, 8 for "DiskFull", a space and
    // 16 in the brackets. Only 20 fit, and the 20th would be a space at the end, so that goes as
    // well: 17 are cut and 19 remain.
    QTest::newRow("an alert's subject, fitted") << mailWithSubject("[FIRING:1] DiskFull (web01 critical)") << "ops@example.org" << none << none << kSent << "sent, connect=00:0" << "（ＦＩＲＩＮＧ：１）　ＤＩＳＫＦＵＬＬ" << "36 -> 19 characters, replaced \"[\", \"]\", cut 17 at the end";
    // Nothing to tidy at the cut here: 23 characters less 3 make 20, and the page ends in the
    // middle of "full".
    QTest::newRow("too long, fitted") << mailWithSubject("the disk of db2 is full") << "ops@example.org" << none << none << kSent << "sent, connect=00:" << "ＴＨＥ　ＤＩＳＫ　ＯＦ　ＤＢ２　ＩＳ　Ｆ" << "23 -> 20 characters, cut 3 at the end";
    // The NUL is added as a single char because a string literal would be read only up to it. The
    // parentheses make the row receive the joined QByteArray and not its pieces.
    QTest::newRow("a NUL in the body, fitted") << (QByteArray("Subject:\nContent-Type: text/plain\n\nTE") + '\0' + "ST\n") << "ops@example.org" << none << none << kSent << "sent, connect=00:0" << "ＴＥＳＴ" << "5 -> 4 characters, dropped U+0000";
    QTest::newRow("raw NUL in the subject, fitted") << fixture("nul-raw-subject.eml") << "ops@example.org" << none << none << kSent << "sent, connect=00:0" << "ＴＥＳＴ" << "5 -> 4 characters, dropped U+0000";
    // Characters are counted from 1: T, E, then the NUL as the third.
    QTest::newRow("raw NUL in the subject, --no-fit") << fixture("nul-raw-subject.eml") << "ops@example.org" << QStringList{"--no-fit"} << none << kBounceData << "bounced (character 3 of the message, U+0000, has no code in the message table), connect=-" << "" << "";
    // The encoded word holds the two kanji named in the expected text. Both are dropped, and a
    // mail with nothing left bounces rather than paging an empty message; the record still says
    // what fitting did.
    QTest::newRow("only kanji, nothing left") << mailWithSubject("=?UTF-8?B?5YGc5q2i?=") << "ops@example.org" << none << none << kBounceData << "bounced (the message is empty once fitted to the pager), connect=-" << "" << "2 -> 0 characters, dropped \"停\", \"止\"";
    QTest::newRow("a character without a code, --no-fit") << mailWithSubject("=?UTF-8?B?5YGc5q2i?=") << "ops@example.org" << QStringList{"--no-fit"} << none << kBounceData << "bounced (character 1 of the message, \"停\" (U+505C), has no code in the message table), connect=-" << "" << "";
    QTest::newRow("too long, --no-fit") << mailWithSubject("the disk of db2 is full") << "ops@example.org" << QStringList{"--no-fit"} << none << kBounceData << "bounced (the message has 23 characters after conversion; at most 20 can be sent), connect=-" << "" << "";
    // The same 23 characters as with --no-fit, but the reason lacks "after conversion", which
    // tells the two options apart.
    QTest::newRow("too long, --exact") << mailWithSubject("the disk of db2 is full") << "ops@example.org" << QStringList{"--exact"} << none << kBounceData << "bounced (the message has 23 characters; at most 20 can be sent), connect=-" << "" << "";
    // The row brings its own --to, so page() leaves out the usual number and looks for to=ops in
    // the record.
    QTest::newRow("a name, not a number") << mailWithSubject("TEST") << "ops@example.org" << QStringList{"--to", "ops"} << none << kBounceData << "bounced (the destination number holds a character other than the digits and - ( ) [ ]), connect=-" << "" << "";
    QTest::newRow("null sender") << mailWithSubject("TEST") << "" << QStringList{allow} << none << kBounceNotAllowed << "bounced (the null sender may not page), connect=-" << "" << "";
    QTest::newRow("From: is not the sender") << mailWithSubject("TEST") << "mallory@example.com" << QStringList{allow} << none << kBounceNotAllowed << "bounced (the sender mallory@example.com may not page), connect=-" << "" << "";
    // Two arguments, so page() does not add its own list. A list that cannot be read defers the
    // mail where a sender not on it bounces: the fault is the site's, and no mail is lost over it.
    QTest::newRow("allowed senders missing") << mailWithSubject("TEST") << "ops@example.org" << QStringList{allow, "/nonexistent/senders"} << none << kTryLater << "deferred (cannot read the allowed senders /nonexistent/senders: " << "" << "";
    // The empty outcome makes page() skip its checks of the record; the status is what counts.
    // With --mail a wrong option has to give 75, while without it mailOptionsNeedMail() expects
    // 64.
    QTest::newRow("wrong command line") << mailWithSubject("TEST") << "ops@example.org" << QStringList{"--line-kind", "9"} << none << kTryLater << "" << "" << "";
    // clang-format on
}

void TestMailCommand::page()
{
    QFETCH(QByteArray, mail);
    QFETCH(QString, sender);
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, faults);
    QFETCH(int, status);
    QFETCH(QString, outcome);
    QFETCH(QString, keyed);
    QFETCH(QString, fitted);

    QTemporaryDir folder;
    Simulator simulator;
    QVERIFY(simulator.start(folder.path(), faults));
    const Gateway gateway(folder.path());
    // Stores the setup and the simulator's link, and must itself succeed, or the mail run below
    // would fail for a reason that has nothing to do with the row.
    QCOMPARE(gateway.run(kTestSetup + QStringList{"--device", simulator.link()}).exitCode, kSent);

    // "--allow" alone names the list of the test.
    const QString senders = folder.filePath(QStringLiteral("senders"));
    // One full address and one domain, the two forms of entry the rows use. The file is written
    // for every row, but only a row with --allow has it read.
    QFile list(senders);
    QVERIFY(list.open(QIODevice::WriteOnly));
    list.write("ops@example.org\n@mon.example.org\n");
    list.close();
    // --allow needs a file, whose path is not known when the table is built. A row with a further
    // argument has named its own.
    if (arguments.size() == 1 && arguments.first() == QLatin1String("--allow"))
        arguments << senders;
    QStringList command{QStringLiteral("--mail"), QStringLiteral("--sender"), sender,
                        QStringLiteral("--queue-id"), QStringLiteral("4FkQ2x1Zq9")};
    // A row may give the recipient's local part itself.
    if (!arguments.contains(QStringLiteral("--to")))
        command << QStringLiteral("--to") << QStringLiteral("0312345678");
    const Run run = gateway.run(command + arguments, mail);

    QCOMPARE(run.exitCode, status);
    const QString err = QString::fromUtf8(run.err);
    // A row without an outcome has no record to look for.
    if (!outcome.isEmpty()) {
        const QString record = QStringLiteral("kelvaro-send: 4FkQ2x1Zq9: outcome=") + outcome;
        // The part of the record after outcome and connect time. The recipient is "ops" for a row
        // with its own --to, so a new row with another value needs a change here too.
        const QString party =
            QStringLiteral(", to=%1, from=<%2>")
                .arg(arguments.contains(QStringLiteral("--to")) ? QStringLiteral("ops")
                                                                : QStringLiteral("0312345678"),
                     sender);
        QVERIFY2(err.contains(record), qPrintable(err));
        QVERIFY2(err.contains(party), qPrintable(err));
        // The device tried, with its end, after the parties.
        if (status == kSent)
            QVERIFY2(err.contains(party + QStringLiteral(", devices=") + simulator.link() +
                                  QStringLiteral(" sent")),
                     qPrintable(err));
        // With a fault the device is named as well, but how its try ended differs by fault; the
        // space after the link only shows that some result follows.
        if (!faults.isEmpty())
            QVERIFY2(err.contains(party + QStringLiteral(", devices=") + simulator.link() + u' '),
                     qPrintable(err));
        // What fitting did ends the record's line.
        if (!fitted.isEmpty())
            QVERIFY2(err.contains(QStringLiteral(", fitted=") + fitted + u'\n'), qPrintable(err));
        else
            QVERIFY2(!err.contains(QStringLiteral("fitted")), qPrintable(err));
        // Postfix keeps the first 100 characters of a delivered mail's
        // output: the record comes first.
        if (status == kSent)
            QVERIFY2(err.startsWith(record), qPrintable(err));
    }
    // Nothing but the record and the reasons: no status texts.
    QVERIFY2(!err.contains(QStringLiteral("．．．")), qPrintable(err));

    const QList<QJsonObject> records = simulator.records();
    if (!keyed.isEmpty()) {
        // One call, so the message was neither keyed twice nor spread over two calls.
        QCOMPARE(records.size(), 1);
        QCOMPARE(records.first().value(QStringLiteral("result")).toString(),
                 QStringLiteral("complete"));
        QCOMPARE(records.first().value(QStringLiteral("message")).toString(), keyed);
        QCOMPARE(records.first().value(QStringLiteral("destination")).toString(),
                 QStringLiteral("0312345678"));
    } else {
        // A failed call may leave a record of its own, so records are allowed here as long as none
        // is complete.
        for (const QJsonObject& record : records)
            QVERIFY(record.value(QStringLiteral("result")).toString() != u"complete");
    }
    // A mail that bounces never dials: the device is not even opened.
    if (status == kBounceData || status == kBounceNotAllowed)
        QVERIFY(!simulator.wasOpened());
}

void TestMailCommand::hostileMail_data()
{
    QTest::addColumn<QByteArray>("mail");
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("queueId");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("outcome"); // the record from "outcome=" on, as written
    QTest::addColumn<QString>("keyed");   // the page the simulator decoded; empty: none

    const QString ops = QStringLiteral("ops@example.org");
    const QString id = QStringLiteral("3HxQ9Zk1Tw");
    const QString number = QStringLiteral("0312345678");
    // Sets a terminal's window title to OWNED, BEL ending the title, and then clears the screen.
    // Written raw to a terminal, it would act on it.
    const QString tty = QStringLiteral("\x1b]0;OWNED\a\x1b[2J");
    // Empty, as fitting is what --mail does by default.
    const QStringList fit;
    const QStringList noFit{QStringLiteral("--no-fit")};
    // clang-format off
    QTest::newRow("raw NUL in the Subject") << fixture("nul-raw-subject.eml") << ops << id << number << fit << kSent << "sent, connect=00:0" << "ＴＥＳＴ";
    QTest::newRow("raw NUL in the Subject, --no-fit") << fixture("nul-raw-subject.eml") << ops << id << number << noFit << kBounceData << "bounced (character 3 of the message, U+0000, has no code in the message table)" << "";
    QTest::newRow("ESC in a charset label") << fixture("escape-in-charset.eml") << ops << id << number << fit << kBounceData << "bounced (the mail's text is in a charset this gateway cannot read (\\x1B[31mEVIL\\\\\\x1B[0m))" << "";
    // Fitting drops the ESC and turns "[" into "(", so the rest of the sequence arrives as plain
    // characters.
    QTest::newRow("ESC in the Subject") << mailWithSubject("TE\x1b[2JST") << ops << id << number << fit << kSent << "sent, connect=00:0" << "ＴＥ（２ＪＳＴ";
    QTest::newRow("ESC in the Subject, --no-fit") << mailWithSubject("TE\x1b[2JST") << ops << id << number << noFit << kBounceData << "bounced (character 3 of the message, U+001B, has no code in the message table)" << "";
    // The literal is in two parts because a hex escape takes every hex digit that follows: "\x9b2"
    // would be read as one escape. The bytes C2 9B are U+009B, which a terminal may take for ESC
    // and "[".
    QTest::newRow("C1 CSI in the Subject") << mailWithSubject("TE\xc2\x9b" "2JST") << ops << id << number << fit << kSent << "sent, connect=00:0" << "ＴＥ２ＪＳＴ";
    QTest::newRow("C1 CSI in the Subject, --no-fit") << mailWithSubject("TE\xc2\x9b" "2JST") << ops << id << number << noFit << kBounceData << "bounced (character 3 of the message, U+009B, has no code in the message table)" << "";
    // The CR LF tries to start a second line that looks like a record of another mail. The mail is
    // still sent, as without --allow the sender is not checked.
    QTest::newRow("ESC and CR LF in --sender") << mailWithSubject("TEST") << tty + "\r\nQ2: outcome=sent" << id << number << fit << kSent << "sent, connect=00:0" << "ＴＥＳＴ";
    QTest::newRow("ESC and CR LF in --queue-id") << mailWithSubject("TEST") << ops << "Q1\r\nQ2: outcome=sent" + tty << number << fit << kSent << "sent, connect=00:0" << "ＴＥＳＴ";
    QTest::newRow("ESC and CR in the number") << mailWithSubject("TEST") << ops << id << "03\x1b[2J\r12" << fit << kBounceData << "bounced (the destination number holds a character other than the digits and - ( ) [ ])" << "";
    QTest::newRow("1,000,000 headers") << kelvaro::test::headersMail(1000000, true) << ops << id << number << fit << kSent << "sent, connect=00:0" << "ＴＥＳＴ";
    QTest::newRow("a 10 MB line") << kelvaro::test::oneLineBodyMail(10 * 1024 * 1024) << ops << id << number << fit << kSent << "sent, connect=00:0" << "ＤＩＳＫ　ＦＵＬＬ　ＤＩＳＫ　ＦＵＬＬ";
    QTest::newRow("a 10 MB line, --no-fit") << kelvaro::test::oneLineBodyMail(10 * 1024 * 1024) << ops << id << number << noFit << kBounceData << "bounced (the mail's text is longer than the 64 KiB this gateway reads)" << "";
    // clang-format on
}

void TestMailCommand::hostileMail()
{
    QFETCH(QByteArray, mail);
    QFETCH(QString, sender);
    QFETCH(QString, queueId);
    QFETCH(QString, to);
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, outcome);
    QFETCH(QString, keyed);

    // Bound before anything else runs, so that a machine where it cannot be is skipped before a
    // simulator is started, and so that the program finds it there when it logs.
    kelvaro::test::FakeSystemLogger logger;
    if (const QString why = logger.bind(); !why.isEmpty())
        QSKIP(qPrintable(why));
    QTemporaryDir folder;
    Simulator simulator;
    QVERIFY(simulator.start(folder.path(), {}));
    const Gateway gateway(folder.path());
    QCOMPARE(gateway.run(kTestSetup + QStringList{"--device", simulator.link()}).exitCode, kSent);
    // Adds --json, so the record also comes on standard output, where the checks at the end read
    // it.
    const Run run = gateway.run(QStringList{QStringLiteral("--mail"), QStringLiteral("--json"),
                                            QStringLiteral("--to"), to, QStringLiteral("--sender"),
                                            sender, QStringLiteral("--queue-id"), queueId} +
                                    arguments,
                                mail);

    QVERIFY2(run.exitCode == status, run.err.constData());
    const QList<QJsonObject> calls = simulator.records();
    if (keyed.isEmpty()) {
        // Stricter than page(): these rows have no faults, so a mail that is not sent must not
        // have made a call at all.
        QVERIFY(calls.isEmpty());
    } else {
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.first().value(QStringLiteral("message")).toString(), keyed);
    }

    // One record, every outside value in it escaped, on standard error and
    // in the mail log alike.
    const QString record = kelvaro::escapedText(queueId) + QStringLiteral(": outcome=") + outcome;
    // The expected values go through the same escapedText() as the test's other texts, so a match
    // alone would not show that the result is free of control bytes. The controlIn() checks below
    // find them on their own.
    const QString party = QStringLiteral(", to=%1, from=<%2>")
                              .arg(kelvaro::escapedText(to), kelvaro::escapedText(sender));
    const QString err = QString::fromUtf8(run.err);
    QVERIFY2(err.contains(QStringLiteral("kelvaro-send: ") + record), qPrintable(err));
    QVERIFY2(err.contains(party), qPrintable(err));
    QVERIFY2(controlIn(run.err).isEmpty(), qPrintable(controlIn(run.err)));
    // Asked for by the escaped queue id, as the raw one of some rows holds CR LF.
    const QByteArray logged = logger.receive(kelvaro::escapedText(queueId).toUtf8() + ": outcome=");
    QVERIFY2(logged.contains(record.toUtf8()) && logged.contains(party.toUtf8()),
             logged.constData());
    QVERIFY2(controlIn(logged).isEmpty(), qPrintable(controlIn(logged)));

    // The JSON record: no control byte in its text, no control character
    // in its values.
    QVERIFY(run.out.endsWith('\n'));
    QVERIFY2(controlIn(run.out).isEmpty(), qPrintable(controlIn(run.out)));
    const QJsonObject json = QJsonDocument::fromJson(run.out).object();
    // The -1 is the value of a missing or non-numeric member. With the default of 0, a record
    // without exitStatus would pass for a mail that was sent.
    QCOMPARE(json.value(QStringLiteral("exitStatus")).toInt(-1), status);
    QVERIFY2(controlIn(json, QStringLiteral("record")).isEmpty(),
             qPrintable(controlIn(json, QStringLiteral("record"))));
    QCOMPARE(json.value(QStringLiteral("destination")).toString(), kelvaro::escapedText(to));
}

void TestMailCommand::refusedStoredSettingIsTriedAgain()
{
    QTemporaryDir folder;
    Simulator simulator;
    QVERIFY(simulator.start(folder.path(), {}));
    const Gateway gateway(folder.path());
    QCOMPARE(gateway.run(kTestSetup + QStringList{"--device", simulator.link()}).exitCode, kSent);

    // An empty wait time is refused by the send request's checks; without
    // --mail that is 78, a setting to fix; a mail waits for the fix.
    QFile store(gateway.storeFile());
    QVERIFY(store.open(QIODevice::ReadOnly));
    QByteArray content = store.readAll();
    store.close();
    // The third of the five zero waits the setup has just saved. If the store ever writes it
    // otherwise, the check below stops the test before it runs on an unchanged file.
    const qsizetype at = content.indexOf("Value3=0");
    QVERIFY(at >= 0);
    // Replaces the 8 characters of "Value3=0" by 7, leaving the key with an empty value.
    content.replace(at, 8, "Value3=");
    QVERIFY(store.open(QIODevice::WriteOnly | QIODevice::Truncate));
    store.write(content);
    store.close();

    const QStringList to{QStringLiteral("--to"), QStringLiteral("0312345678")};
    // The same store and number for both runs: only --mail makes the difference between 78 and 75.
    QCOMPARE(gateway.run(to + QStringList{QStringLiteral("TEST")}).exitCode, 78);
    const Run run =
        gateway.run(to + QStringList{QStringLiteral("--mail")}, mailWithSubject("TEST"));
    QCOMPARE(run.exitCode, kTryLater);
    QVERIFY2(run.err.contains("outcome=deferred (the stored wait time 3 is not a number of "
                              "seconds; store the waits with --save --waits), "),
             run.err.constData());
    // Covers all three runs since the simulator started; the refusal comes before the port is
    // touched.
    QVERIFY(!simulator.wasOpened());
}

void TestMailCommand::mailOptionsNeedMail()
{
    QTemporaryDir folder;
    const Gateway gateway(folder.path());
    // No setup is saved and no simulator runs: the command line is refused first. 64 is EX_USAGE
    // of sysexits.h.
    const Run run = gateway.run({QStringLiteral("--to"), QStringLiteral("0312345678"),
                                 QStringLiteral("--sender"), QStringLiteral("ops@example.org"),
                                 QStringLiteral("TEST")});
    QCOMPARE(run.exitCode, 64);
    QVERIFY2(run.err.contains("--sender, --queue-id and --allow go with --mail"),
             run.err.constData());
}

void TestMailCommand::recordGoesToTheMailLog()
{
    kelvaro::test::FakeSystemLogger logger;
    if (const QString why = logger.bind(); !why.isEmpty())
        QSKIP(qPrintable(why));

    QTemporaryDir folder;
    Simulator simulator;
    QVERIFY(simulator.start(folder.path(), {}));
    const Gateway gateway(folder.path());
    QCOMPARE(gateway.run(kTestSetup + QStringList{"--device", simulator.link()}).exitCode, kSent);
    const Run run =
        gateway.run({QStringLiteral("--mail"), QStringLiteral("--to"), QStringLiteral("0312345678"),
                     QStringLiteral("--sender"), QStringLiteral("ops@example.org"),
                     QStringLiteral("--queue-id"), QStringLiteral("7Hq3Lm0Xb2")},
                    mailWithSubject("TEST"));
    QCOMPARE(run.exitCode, kSent);

    // <mail.info>, the ident with the process id, the record.
    const QByteArray line = logger.receive("7Hq3Lm0Xb2: outcome=");
    // The priority of a syslog line is the facility times 8 plus the severity: mail is 2 and info
    // is 6, so 2 * 8 + 6 = 22.
    QVERIFY2(line.startsWith("<22>"), line.constData());
    // The process id between the brackets changes with each run, so the text before it and after
    // it are checked apart.
    QVERIFY2(line.contains(" kelvaro-send["), line.constData());
    QVERIFY2(line.contains("]: 7Hq3Lm0Xb2: outcome=sent, connect=00:0"), line.constData());
    QVERIFY2(line.contains(", to=0312345678, from=<ops@example.org>"), line.constData());
}

void TestMailCommand::mailReaderMissing()
{
    // The program without its mail module beside it (a broken install):
    // the mail waits, and said why; a run without --mail needs none.
    QTemporaryDir folder;
    const QString copy = folder.filePath(QStringLiteral("bin/kelvaro-send"));
    QVERIFY(QDir(folder.path()).mkpath(QStringLiteral("bin")));
    // The folder has to be there first, as QFile::copy() does not make it. The copy keeps the
    // permissions of the original and so can be run.
    QVERIFY(QFile::copy(program(QStringLiteral("kelvaro-send")), copy));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                       folder.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), folder.filePath(QStringLiteral("data")));
    // Does what Gateway::run() does, but for the copied program; that one always starts the
    // program in KELVARO_BIN_DIR, with its module in place.
    const auto runCopy = [&](const QStringList& arguments, const QByteArray& input) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(copy, arguments);
        process.write(input);
        process.closeWriteChannel();
        Run result;
        if (process.waitForFinished(kProcessTimeoutMs) &&
            process.exitStatus() == QProcess::NormalExit) {
            result.exitCode = process.exitCode();
            result.err = process.readAllStandardError();
        }
        return result;
    };

    const Run mail = runCopy({QStringLiteral("--mail"), QStringLiteral("--dry-run"),
                              QStringLiteral("--to"), QStringLiteral("0312345678")},
                             mailWithSubject("TEST"));
    QCOMPARE(mail.exitCode, kTryLater);
    // The module is looked for under lib beside the copy's bin, not where the original lies. Only
    // the start and the end of the path are compared, so the folders between may change.
    const QByteArray said =
        "outcome=deferred (the mail reader cannot be loaded: " + QFile::encodeName(folder.path()) +
        "/lib/";
    QVERIFY2(mail.err.contains(said) && mail.err.contains("/kelvaro-mail-text.so: "),
             mail.err.constData());

    // The same copy, still without the module, must succeed when the message comes as an argument.
    const Run plain = runCopy({QStringLiteral("--dry-run"), QStringLiteral("--to"),
                               QStringLiteral("0312345678"), QStringLiteral("TEST")},
                              QByteArray());
    QVERIFY2(plain.exitCode == kSent, plain.err.constData());
}

void TestMailCommand::mailLibrariesOnlyForMail()
{
    // GMime and what it brings (GLib's GObject and GIO, gpgme) come with
    // the mail module, not with every run of the program.
    const auto libraries = [](const QString& file) {
        // ldd also lists the libraries that other libraries bring in, so an indirect link to GMime
        // shows as well. No answer in time gives an empty list.
        QProcess ldd;
        ldd.start(QStringLiteral("ldd"), {file});
        return ldd.waitForFinished(kProcessTimeoutMs) ? ldd.readAllStandardOutput() : QByteArray();
    };
    // The variable hides the function of the same name from its own declaration on, hence the
    // "::".
    const QByteArray program = libraries(::program(QStringLiteral("kelvaro-send")));
    // Shows that ldd gave a real list. On an empty one the loop below would pass without having
    // checked anything.
    QVERIFY2(program.contains("libQt6Core"), program.constData());
    for (const char* mailOnly : {"libgmime", "libgobject", "libgio", "libgpgme"})
        QVERIFY2(!program.contains(mailOnly), program.constData());

    const QString module = QStringLiteral(KELVARO_MAIL_MODULE);
    QVERIFY(QFile::exists(module));
    // The other half of the proof: GMime is linked to the module, so its absence above is not due
    // to a build without it.
    QVERIFY2(libraries(module).contains("libgmime"), qPrintable(module));
}

// A main() with a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestMailCommand)
#include "tst_mail_command.moc"
