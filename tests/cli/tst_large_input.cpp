// SPDX-License-Identifier: GPL-3.0-or-later
// kelvaro-send on inputs far longer than a page, under an address-space
// limit that reading any of them whole would pass: each is read to its
// end and answered as its beginning says.
#include "mail/LargeMails.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <sys/resource.h>

namespace {

// Twice what the program maps at its largest on these inputs, and less
// than holding one 50 MB input as text.
constexpr rlim_t kAddressSpace = 128 * 1024 * 1024;
// 52,428,800 bytes. The raw bytes alone would fit under the limit; as a QString, at two bytes a
// character, they take about 100 MiB more.
constexpr qsizetype kInputBytes = 50 * 1024 * 1024;
constexpr int kProcessTimeoutMs = 60000;

QString program()
{
    return QDir(qEnvironmentVariable("KELVARO_BIN_DIR")).filePath(QStringLiteral("kelvaro-send"));
}

} // namespace

class TestLargeInput : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs this slot with the one below by its _data suffix and runs it first to fill the
    // table.
    void readWithinTheLimit_data();
    void readWithinTheLimit();
};

void TestLargeInput::readWithinTheLimit_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("said");

    const QStringList mail{QStringLiteral("--mail"), QStringLiteral("--sender"),
                           QStringLiteral("ops@example.org")};
    // The lone "-" takes the place of the message, which the last two rows send on standard input
    // without --mail.
    const QStringList words{QStringLiteral("-")};
    // clang-format off
    QTest::newRow("mail, one-line body") << mail << kelvaro::test::oneLineBodyMail(kInputBytes) << 0 << "outcome=sent (dry run: nothing was sent)";
    // The same mail as the row before: fitting lets an overlong text through as a page, --no-fit
    // turns it into a bounce with status 65.
    QTest::newRow("mail, one-line body, --no-fit") << mail + QStringList{"--no-fit"} << kelvaro::test::oneLineBodyMail(kInputBytes) << 65 << "outcome=bounced (the mail's text is longer than the 64 KiB this gateway reads)";
    QTest::newRow("mail, folded Subject") << mail << kelvaro::test::foldedSubjectMail(kInputBytes) << 0 << "outcome=sent (dry run: nothing was sent)";
    QTest::newRow("mail, folded Subject, --no-fit") << mail + QStringList{"--no-fit"} << kelvaro::test::foldedSubjectMail(kInputBytes) << 65 << "outcome=bounced (the mail's Subject is longer than the 256 KiB of headers this gateway reads)";
    QTest::newRow("mail, 1,000,000 headers") << mail << kelvaro::test::headersMail(1000000, true) << 0 << "outcome=sent (dry run: nothing was sent)";
    QTest::newRow("standard input") << words << kelvaro::test::repeated("DISK FULL ", kInputBytes) << 65 << "standard input holds more than 64 KiB";
    QTest::newRow("standard input, --fit") << words + QStringList{"--fit"} << kelvaro::test::repeated("DISK FULL ", kInputBytes) << 0 << "fitted: ";
    // clang-format on
}

void TestLargeInput::readWithinTheLimit()
{
#ifdef KELVARO_SANITIZE
    // QSKIP returns from the slot, so nothing below it runs in a sanitizer build.
    QSKIP("the sanitizers' shadow memory cannot be mapped under an address-space limit "
          "(RLIMIT_AS); the hostile mails of tst_mail_command run in this build");
#endif
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    QFETCH(int, status);
    QFETCH(QString, said);

    QTemporaryDir folder;
    const QString inputFile = folder.filePath(QStringLiteral("input"));
    {
        // The block ends the file's life here, which flushes and closes it before the program
        // opens it.
        QFile file(inputFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(input), input.size());
    }
    input.clear();

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                       folder.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), folder.filePath(QStringLiteral("data")));
    process.setProcessEnvironment(environment);
    // The program reads the file directly, so the input never passes through this process's pipe
    // buffers and ends where the file ends. It must be set before start().
    process.setStandardInputFile(inputFile);
    // This runs in the child between fork and exec, so the limit binds the program and not the
    // test. Keep it to plain system calls: nothing that allocates or takes a lock belongs here.
    process.setChildProcessModifier([] {
        // Soft and hard limit are the same, so an unprivileged program cannot raise its own again.
        const rlimit limit{kAddressSpace, kAddressSpace};
        ::setrlimit(RLIMIT_AS, &limit);
    });
    process.start(program(), QStringList{QStringLiteral("--dry-run"), QStringLiteral("--to"),
                                         QStringLiteral("0312345678")} +
                                 arguments);
    QVERIFY(process.waitForFinished(kProcessTimeoutMs));
    const QString err = QString::fromUtf8(process.readAllStandardError());
    // Checked before the exit code, which means nothing after a crash. A failure prints what the
    // program wrote to standard error.
    QVERIFY2(process.exitStatus() == QProcess::NormalExit, qPrintable(err));
    QVERIFY2(process.exitCode() == status, qPrintable(err));
    // Only a part of the output is compared, so a row may stop early, as "fitted: " does.
    QVERIFY2(err.contains(said), qPrintable(err));
}

QTEST_GUILESS_MAIN(TestLargeInput)
#include "tst_large_input.moc"
