// SPDX-License-Identifier: GPL-3.0-or-later
// Where the modem pool's state lies: the XDG state folder, a relative
// value of which is invalid and ignored.

#include "settings/StateFiles.h"
#include "settings/UserFolders.h"

#include <QDir>
#include <QTest>

using namespace kelvaro;

// Each row puts its value into XDG_STATE_HOME, or removes the variable, and then compares the
// folder and the file paths derived from it. Qt Test pairs stateFolder() with its _data function
// by name and calls it once per row. The variable belongs to the whole process and is not put
// back, so every row sets its own state first.
class TestStateFiles : public QObject
{
    Q_OBJECT

private slots:
    void stateFolder_data();
    void stateFolder();
};

void TestStateFiles::stateFolder_data()
{
    QTest::addColumn<QByteArray>("value"); // "-": unset
    QTest::addColumn<QString>("folder");

    const QString fallback = QDir::homePath() + QStringLiteral("/.local/state");
    // clang-format off
    QTest::newRow("absolute")         << QByteArray("/srv/kelvaro/state") << "/srv/kelvaro/state";
    // The slash at the end has to go, since the paths are compared as plain strings.
    QTest::newRow("with a slash")     << QByteArray("/srv/kelvaro/")      << "/srv/kelvaro";
    QTest::newRow("relative")         << QByteArray("state")              << fallback;
    QTest::newRow("relative, dotted") << QByteArray("./state")            << fallback;
    // Set but empty is a different environment from unset, yet both give the fallback.
    QTest::newRow("empty")            << QByteArray("")                   << fallback;
    QTest::newRow("unset")            << QByteArray("-")                  << fallback;
    // clang-format on
}

void TestStateFiles::stateFolder()
{
    QFETCH(QByteArray, value);
    QFETCH(QString, folder);
    if (value == "-")
        qunsetenv("XDG_STATE_HOME");
    else
        qputenv("XDG_STATE_HOME", value);
    QCOMPARE(userFolder(UserFolder::State), folder);
    QCOMPARE(modemPoolStateFile(), folder + QStringLiteral("/Pirouna/ModemPool.json"));
    // The list comparison also fixes the order: state file, then lock file.
    QCOMPARE(modemPoolFiles(),
             (QStringList{folder + QStringLiteral("/Pirouna/ModemPool.json"),
                          folder + QStringLiteral("/Pirouna/ModemPool.json.lock")}));
}

QTEST_GUILESS_MAIN(TestStateFiles)
#include "tst_state_files.moc"
