// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/MessageInput.h"

#include <QStringDecoder>

namespace kelvaro {

QString MessageInput::fromWords(const QStringList& words)
{
    return words.join(u' ');
}

std::optional<QString> MessageInput::fromInput(const QByteArray& bytes)
{
    QByteArray text = bytes;
    if (text.endsWith("\r\n"))
        text.chop(2);
    else if (text.endsWith('\n'))
        text.chop(1);
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString decoded = decoder.decode(text);
    if (decoder.hasError())
        return std::nullopt;
    return decoded;
}

} // namespace kelvaro
