// SPDX-License-Identifier: GPL-3.0-or-later
// The settings store reading any bytes at all as its file: every key reads
// without harm, a write reads back in this store and in the next one, and
// the keys it did not write keep what they read before, unless the file
// was set aside as damaged, byte for byte, at the first look: then nothing
// of it was read. What the store wrote is never found damaged by the next.
#include "FuzzCheck.h"
#include "settings/SettingsLayout.h"
#include "settings/SettingsStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QTemporaryDir>
#include <cstdint>

using namespace kelvaro;
using kelvaro::fuzz::check;

namespace {

QList<SettingKey> everyKey()
{
    namespace k = settingKeys;
    QList<SettingKey> keys = {k::centrePosition, k::portNumber,    k::lineKind,
                              k::lineKindName,   k::outsideNumber, k::sharpPlus};
    for (int i = 0; i < k::kAdditionalCommands; ++i)
        keys << k::additionalCommand(i);
    for (int n = 1; n <= k::kWaitTimes; ++n)
        keys << k::waitTime(n);
    for (int i = 0; i < k::kRecentNumbers; ++i)
        keys << k::recentNumber(i);
    for (int n = 1; n <= k::kPortCount; ++n)
        keys << k::portDevice(n);
    return keys;
}

QStringList readAll(const SettingsStore& store, const QList<SettingKey>& keys)
{
    QStringList values;
    for (const SettingKey& key : keys)
        values << store.ReadSetting(key.section, key.key,
                                    QString::fromLatin1(SettingsStore::kMissing));
    return values;
}

// A folder of tmpfs when there is one: every write of the store syncs.
QString scratchBase()
{
    const QString shm = QStringLiteral("/dev/shm");
    return QFileInfo(shm).isDir() && QFileInfo(shm).isWritable() ? shm : QDir::tempPath();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QList<SettingKey> keys = everyKey();
    static const QString base = scratchBase();
    // A folder of its own each time: Qt caches a file by its path.
    QTemporaryDir dir(base + QStringLiteral("/kelvaro-fuzz-store-XXXXXX"));
    check(dir.isValid(), QStringLiteral("no scratch folder"));
    const QString path = dir.filePath(QStringLiteral("Pirouna.conf"));
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    {
        QFile file(path);
        check(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size(),
              QStringLiteral("cannot write the file"));
    }
    const SettingKey& written = settingKeys::waitTime(1);
    QStringList before;
    QString kept;
    {
        SettingsStore store(path);
        before = readAll(store, keys);
        kept = store.keptDamagedFile();
        if (!kept.isEmpty())
            check(before.count(QString::fromLatin1(SettingsStore::kMissing)) == before.size(),
                  QStringLiteral("a store set aside was read"));
        store.WriteSetting(written.section, written.key, QStringLiteral("15"));
        check(store.lastWriteOk(), QStringLiteral("the write said to have failed"));
        check(store.ReadSetting(written.section, written.key, QString()) == QStringLiteral("15"),
              QStringLiteral("the write does not read back"));
        check(store.keptDamagedFile() == kept, QStringLiteral("set aside at the write"));
        if (!kept.isEmpty()) {
            QFile copy(kept);
            check(copy.open(QIODevice::ReadOnly) && copy.readAll() == bytes,
                  QStringLiteral("the kept file differs from the damaged one"));
        }
    }

    SettingsStore next(path);
    const QStringList after = readAll(next, keys);
    check(next.keptDamagedFile().isEmpty(),
          QStringLiteral("what the store wrote was set aside: ") + next.keptDamagedFile());
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const SettingKey& key = keys[i];
        if (key.section == written.section && key.key == written.key)
            check(after[i] == QStringLiteral("15"), QStringLiteral("the write lost on reopening"));
        else if (kept.isEmpty())
            check(after[i] == before[i], QStringLiteral("%1/%2 was \"%3\", now \"%4\"")
                                             .arg(key.section, key.key, before[i], after[i]));
    }
    return 0;
}
