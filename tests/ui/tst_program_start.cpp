// SPDX-License-Identifier: GPL-3.0-or-later
// tonsend and setpurge started as processes: --help and --version without
// a display and without touching the settings, other arguments ignored,
// one clear line when there is no display, and the offscreen platform.

#include "KelvaroVersion.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TestProgramStart : public QObject
{
    Q_OBJECT

private slots:
    void commandLines_data();
    void commandLines();
};

void TestProgramStart::commandLines_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("display"); // "none", "unreachable" or "offscreen"
    QTest::addColumn<int>("status");      // -1: still running after a while
    QTest::addColumn<QString>("out");     // the start of standard output
    QTest::addColumn<QString>("err");     // the start of standard error

    const QString version = QStringLiteral(KELVARO_VERSION_STRING "\n");
    // clang-format off
    QTest::newRow("tonsend --help")                << "tonsend"  << QStringList{"--help"}            << "none"        << 0  << "Usage: "                << "";
    QTest::newRow("tonsend -h, unknown option")    << "tonsend"  << QStringList{"--bogus", "-h"}     << "none"        << 0  << "Usage: "                << "";
    QTest::newRow("tonsend --version")             << "tonsend"  << QStringList{"--version"}         << "unreachable" << 0  << "tonsend " + version     << "";
    QTest::newRow("setpurge --help")               << "setpurge" << QStringList{"--help"}            << "none"        << 0  << "Usage: "                << "";
    QTest::newRow("setpurge -v")                   << "setpurge" << QStringList{"-v"}                << "none"        << 0  << "setpurge " + version    << "";
    QTest::newRow("tonsend, no display")           << "tonsend"  << QStringList{}                    << "none"        << 1  << ""                       << "tonsend: no display: neither DISPLAY nor WAYLAND_DISPLAY is set\n";
    QTest::newRow("tonsend, argument ignored")     << "tonsend"  << QStringList{"file.txt"}          << "none"        << 1  << ""                       << "tonsend: no display: ";
    QTest::newRow("setpurge, unreachable display") << "setpurge" << QStringList{}                    << "unreachable" << 1  << ""                       << "setpurge: no display: ";
    QTest::newRow("tonsend offscreen")             << "tonsend"  << QStringList{"--bogus"}           << "offscreen"   << -1 << ""                       << "";
    QTest::newRow("setpurge offscreen")            << "setpurge" << QStringList{}                    << "offscreen"   << -1 << ""                       << "";
    // clang-format on
}

void TestProgramStart::commandLines()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(QString, display);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);

    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    if (display == "unreachable")
        env.insert("DISPLAY", ":97"); // no X server listens there
    else if (display == "offscreen")
        env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    env.insert("XDG_DATA_HOME", home.filePath("data"));
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(QDir(qEnvironmentVariable("KELVARO_BIN_DIR")).filePath(program), arguments);
    QVERIFY(process.waitForStarted());

    if (status < 0) {
        // Up with its window or box; a failed start would have ended it.
        QVERIFY(!process.waitForFinished(1500));
        process.kill();
        QVERIFY(process.waitForFinished());
        return;
    }
    QVERIFY(process.waitForFinished(10000));
    const QString stdOut = QString::fromLocal8Bit(process.readAllStandardOutput());
    const QString stdErr = QString::fromLocal8Bit(process.readAllStandardError());
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), status);
    QVERIFY2(out.isEmpty() ? stdOut.isEmpty() : stdOut.startsWith(out), qPrintable(stdOut));
    // At most one line, whatever the reason it gives.
    if (err.isEmpty())
        QVERIFY2(stdErr.isEmpty(), qPrintable(stdErr));
    else
        QVERIFY2(stdErr.startsWith(err) && stdErr.count(u'\n') == 1, qPrintable(stdErr));
    if (out.startsWith("Usage: "))
        QVERIFY2(stdOut.contains("--version"), qPrintable(stdOut));
    // Neither help, nor the version, nor a start without a display touches
    // the settings.
    QVERIFY(!QDir(home.filePath("config")).exists());
}

QTEST_MAIN(TestProgramStart)
#include "tst_program_start.moc"
