// SPDX-License-Identifier: GPL-3.0-or-later
#include "port/UdevRule.h"

namespace kelvaro {

namespace {

// udev matches with shell patterns and has no way to quote in them: a
// character outside what udev itself puts in these values matches as "?".
QString matchValue(const QString& value)
{
    QString safe = value;
    for (QChar& c : safe) {
        const bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                           (c >= u'0' && c <= u'9') || QStringLiteral("#+-.:=@_/").contains(c);
        if (!plain)
            c = u'?';
    }
    return safe;
}

QString match(const char* key, const QString& value)
{
    return QStringLiteral("ENV{%1}==\"%2\"").arg(QLatin1String(key), matchValue(value));
}

} // namespace

QString UdevRule::fileFor(int modemNumber)
{
    // After 60-serial.rules, which sets the ID_ values matched here.
    return QStringLiteral("/etc/udev/rules.d/70-kelvaro-modem%1.rules").arg(modemNumber);
}

QStringList UdevRule::linesFor(const QMap<QString, QString>& properties, int modemNumber)
{
    if (properties.value(QStringLiteral("ID_BUS")) != u"usb")
        return {};
    const QString serial = properties.value(QStringLiteral("ID_SERIAL_SHORT"));
    const QString path = properties.value(QStringLiteral("ID_PATH"));
    if (serial.isEmpty() && path.isEmpty())
        return {};

    QStringList lines{QStringLiteral("# ") + fileFor(modemNumber)};
    QStringList matches{QStringLiteral("SUBSYSTEM==\"tty\""),
                        match("ID_BUS", QStringLiteral("usb"))};
    for (const char* key : {"ID_VENDOR_ID", "ID_MODEL_ID"}) {
        const QString value = properties.value(QLatin1String(key));
        if (!value.isEmpty())
            matches << match(key, value);
    }
    if (!serial.isEmpty()) {
        matches << match("ID_SERIAL_SHORT", serial);
    } else {
        lines << QStringLiteral("# no serial number: matched on the USB port it is plugged into");
        matches << match("ID_PATH", path);
    }
    // A modem with several ports (a data port and a diagnostic one).
    const QString interface = properties.value(QStringLiteral("ID_USB_INTERFACE_NUM"));
    if (!interface.isEmpty())
        matches << match("ID_USB_INTERFACE_NUM", interface);
    matches << QStringLiteral("ENV{ID_MM_DEVICE_IGNORE}=\"1\"")
            << QStringLiteral("SYMLINK+=\"kelvaro-modem%1\"").arg(modemNumber);
    lines << matches.join(QStringLiteral(", "));
    return lines;
}

} // namespace kelvaro
