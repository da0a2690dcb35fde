// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/MessageInput.h"

#include <QBuffer>
#include <QStringDecoder>

namespace kelvaro {

namespace {

// Turns message words or a byte stream into the text to send. A stream is drained in pieces of
// this size, trimmed of its final line break, bounded at a whole character and only then decoded.
constexpr qint64 kReadBytes = 64 * 1024;
// Room for a line break after the bytes kept, which does not count.
constexpr qsizetype kLineBreak = 2;

// The bytes without a character that the cut split.
QByteArray withoutSplitCharacter(QByteArray bytes)
{
    // Steps back over trailing continuation bytes (10xxxxxx) to the lead byte, whose high bits
    // tell the character's length. A tail of E3 81 has two of three bytes, so both go.
    qsizetype start = bytes.size();
    while (start > 0 && start > bytes.size() - 4 && (uchar(bytes[start - 1]) & 0xC0) == 0x80)
        --start;
    if (start == 0)
        return bytes;
    const uchar lead = uchar(bytes[start - 1]);
    const qsizetype length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (bytes.size() - (start - 1) < length)
        bytes.truncate(start - 1);
    return bytes;
}

} // namespace

QString MessageInput::fromWords(const QStringList& words)
{
    return words.join(u' ');
}

std::optional<MessageInput::Text> MessageInput::fromInput(QIODevice& input)
{
    QByteArray bytes;
    QByteArray piece(kReadBytes, Qt::Uninitialized);
    bool longer = false;
    qint64 read = 0;
    while ((read = input.read(piece.data(), kReadBytes)) > 0) {
        // Once room is 0 nothing more is appended, but reading goes on, so the writer can finish.
        const qsizetype room = kKeptBytes + kLineBreak - bytes.size();
        if (read > room)
            longer = true;
        bytes.append(piece.constData(), std::min<qsizetype>(read, room));
    }
    // A longer input's kept bytes do not reach its end, so a line break there belongs to the text.
    if (!longer) {
        if (bytes.endsWith("\r\n"))
            bytes.chop(2);
        else if (bytes.endsWith('\n'))
            bytes.chop(1);
    }
    Text text;
    // 65536 bytes plus CR LF are not cut; 65537 bytes without a line break are.
    text.cut = longer || bytes.size() > kKeptBytes;
    if (text.cut)
        bytes = withoutSplitCharacter(bytes.left(kKeptBytes));
    QStringDecoder decoder(QStringDecoder::Utf8);
    text.text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

std::optional<MessageInput::Text> MessageInput::fromInput(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return fromInput(buffer);
}

} // namespace kelvaro
