// SPDX-License-Identifier: GPL-3.0-or-later
#include "modemsim/CallRecord.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace kelvaro::modemsim {

// Writes a call record as one line of JSON, giving each dial as its whole command line instead of
// its parts.
QByteArray CallRecord::toJsonLine() const
{
    QJsonArray lines;
    for (const Dial& dial : dials)
        lines.append(dial.line);
    const QJsonObject object{
        {QStringLiteral("call"), call},
        {QStringLiteral("result"), result},
        {QStringLiteral("error"), error},
        {QStringLiteral("ended"), ended},
        {QStringLiteral("centre"), centre},
        {QStringLiteral("destination"), destination},
        {QStringLiteral("mode"), mode},
        {QStringLiteral("message"), message},
        {QStringLiteral("keyed"), keyed},
        {QStringLiteral("dials"), lines},
        {QStringLiteral("lastCommand"), lastCommand},
        {QStringLiteral("lastReply"), lastReply},
    };
    // Compact output has no line breaks and JSON escapes those inside strings, so this newline is
    // the only one and a reader can split the output by lines.
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

} // namespace kelvaro::modemsim
