// SPDX-License-Identifier: GPL-3.0-or-later
#include "mail/MailText.h"

#include "core/EscapedText.h"

#include <QByteArrayList>
#include <QRegularExpression>
#include <QStringList>
#include <cctype>
#include <gmime/gmime.h>
#include <memory>
#include <optional>

namespace kelvaro {

namespace {

struct ObjectUnref
{
    void operator()(void* object) const
    {
        if (object)
            g_object_unref(object);
    }
};
template <typename T> using ObjectPtr = std::unique_ptr<T, ObjectUnref>;

void initGMime()
{
    static const bool ready = [] {
        g_mime_init();
        return true;
    }();
    (void)ready;
}

// The iconv name for a part's charset label. Japanese Windows mail programs
// label code page 932 as Shift_JIS (and Java as Windows-31J, which GMime
// does not know); code page 932 is the mapping the pager's table is made for.
QByteArray iconvCharset(const char* label)
{
    const QByteArray name = QByteArray(label).trimmed().toLower();
    static const QByteArrayList windowsJapanese{"shift_jis",   "shift-jis",  "sjis",  "x-sjis",
                                                "ms_kanji",    "csshiftjis", "cp932", "ms932",
                                                "windows-31j", "x-ms-cp932"};
    if (windowsJapanese.contains(name))
        return QByteArrayLiteral("CP932");
    return QByteArray(g_mime_charset_iconv_name(label));
}

// iconv decodes the JIS X 0208 minus, the only full-width minus ISO-2022-JP
// and EUC-JP can carry, as U+2212; the pager's table holds U+FF0D for it.
QString fromUtf8(const QByteArray& utf8)
{
    QString text = QString::fromUtf8(utf8);
    text.replace(QChar(0x2212), QChar(0xFF0D));
    return text;
}

bool isJisEscaped(const QByteArray& text)
{
    return text.contains("\x1b$B") || text.contains("\x1b$@");
}

QByteArray wordCharset(const QString& label)
{
    const QByteArray name = iconvCharset(label.toLatin1().constData());
    return name == "CP932" ? name : label.toLatin1();
}

// A NUL byte is the character U+0000 in every charset a mail is written in,
// but for the 16- and 32-bit ones, where NUL bytes are parts of characters.
bool nulStandsAlone(const QByteArray& charset)
{
    const QByteArray name = charset.toLower().replace('-', "").replace('_', "");
    return !name.startsWith("utf16") && !name.startsWith("utf32") && !name.startsWith("ucs2") &&
           !name.startsWith("ucs4");
}

// The bytes of a Q-encoded word's text; empty when it is not well formed
// (GMime reads such a word its own way).
QByteArray fromQWord(const QByteArray& text)
{
    const auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    QByteArray bytes;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '_') {
            bytes += ' ';
        } else if (text[i] != '=') {
            bytes += text[i];
        } else if (i + 2 < text.size() && hex(text[i + 1]) && hex(text[i + 2])) {
            bytes += char(text.mid(i + 1, 2).toInt(nullptr, 16));
            i += 2;
        } else {
            return QByteArray();
        }
    }
    return bytes;
}

// An encoded word of the given bytes. GMime hands back its decoded text as
// a C string, which a NUL would end: each NUL becomes a raw NUL between
// two words instead, and the text is decoded piece by piece.
QByteArray encodedWord(const QByteArray& charset, const QByteArray& bytes)
{
    if (!nulStandsAlone(charset) || !bytes.contains('\0'))
        return "=?" + charset + "?B?" + bytes.toBase64() + "?=";
    QByteArrayList words;
    for (const QByteArray& piece : bytes.split('\0'))
        words << (piece.isEmpty() ? QByteArray()
                                  : "=?" + charset + "?B?" + piece.toBase64() + "?=");
    return words.join('\0');
}

// Rewrites a header's encoded words before GMime decodes them. GMime 3.2
// decodes a run of adjacent base64 words of one charset with one decoder
// that stops at the first word's '=' padding, so the rest of the run is
// lost; Japanese mail programs split a long subject into just such words.
// Each run becomes one word here. The Shift_JIS family is relabelled as code
// page 932, which GMime can convert (it cannot convert Windows-31J). A NUL
// in a word's text comes out as a raw NUL between words (encodedWord()).
QByteArray joinEncodedWords(const QByteArray& header)
{
    static const QRegularExpression word(QStringLiteral(R"(=\?([^?\s]+)\?([BbQq])\?([^?\s]*)\?=)"));
    const QString text = QString::fromLatin1(header);
    QByteArray joined;
    QByteArray runCharset; // of the base64 run being joined; empty: none
    QByteArray runBytes;
    const auto endRun = [&] {
        if (runCharset.isEmpty())
            return;
        joined += encodedWord(runCharset, runBytes);
        runCharset.clear();
        runBytes.clear();
    };
    qsizetype last = 0;
    for (const QRegularExpressionMatch& match : word.globalMatch(text)) {
        const QString gap = text.mid(last, match.capturedStart() - last);
        last = match.capturedEnd();
        const QByteArray charset = wordCharset(match.captured(1));
        const bool base64 = match.captured(2).compare(QLatin1String("B"), Qt::CaseInsensitive) == 0;
        const bool continuesRun = base64 && !runCharset.isEmpty() && gap.trimmed().isEmpty() &&
                                  charset.compare(runCharset, Qt::CaseInsensitive) == 0;
        if (!continuesRun) {
            endRun();
            joined += gap.toLatin1();
        }
        if (base64) {
            if (runCharset.isEmpty())
                runCharset = charset;
            runBytes += QByteArray::fromBase64(match.captured(3).toLatin1());
        } else {
            const QByteArray wordText = match.captured(3).toLatin1();
            const QByteArray bytes = fromQWord(wordText);
            joined += bytes.contains('\0') ? encodedWord(charset, bytes)
                                           : "=?" + charset + "?" + match.captured(2).toLatin1() +
                                                 "?" + wordText + "?=";
        }
    }
    endRun();
    joined += text.mid(last).toLatin1();
    return joined;
}

// A header's text without a NUL: its encoded words decoded, raw
// ISO-2022-JP read as such.
QString decodeHeaderPiece(const QByteArray& piece)
{
    char* decoded = g_mime_utils_header_decode_text(nullptr, piece.constData());
    const QByteArray text(decoded);
    g_free(decoded);
    // Some Japanese mail programs and scripts put ISO-2022-JP into a header
    // as it is, without an encoded word; its escapes are plain ASCII to GMime.
    if (isJisEscaped(text)) {
        gsize written = 0;
        char* utf8 = g_convert(text.constData(), text.size(), "UTF-8", "ISO-2022-JP", nullptr,
                               &written, nullptr);
        if (utf8) {
            const QString converted = fromUtf8(QByteArray(utf8, qsizetype(written)));
            g_free(utf8);
            return converted;
        }
    }
    return fromUtf8(text);
}

// The header's value as the mail has it, NUL bytes included, or nothing
// when it holds none. GMime keeps a header's value as a C string, cut at
// its first NUL; its offset says where the header starts in the mail.
std::optional<QByteArray> valueWithNul(const QByteArray& mail, GMimeHeader* header)
{
    const gint64 offset = g_mime_header_get_offset(header);
    const QByteArray name(g_mime_header_get_name(header));
    if (offset < 0 || offset + name.size() >= mail.size() ||
        mail.mid(qsizetype(offset), name.size()).compare(name, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    const qsizetype colon = mail.indexOf(':', qsizetype(offset) + name.size());
    if (colon < 0)
        return std::nullopt;
    // To the end of its last line: a line that starts with a blank goes on.
    qsizetype end = colon + 1;
    for (;;) {
        const qsizetype lineEnd = mail.indexOf('\n', end);
        end = lineEnd < 0 ? mail.size() : lineEnd + 1;
        if (lineEnd < 0 || end >= mail.size() || (mail[end] != ' ' && mail[end] != '\t'))
            break;
    }
    QByteArray value = mail.mid(colon + 1, end - colon - 1);
    if (!value.contains('\0'))
        return std::nullopt;
    // Unfolded as RFC 5322 says: a line break before a blank goes.
    value.replace("\r\n ", " ").replace("\r\n\t", "\t").replace("\n ", " ").replace("\n\t", "\t");
    while (value.endsWith('\n') || value.endsWith('\r'))
        value.chop(1);
    return value;
}

// A NUL ends no text: it stays in it as U+0000, a character without a code
// that the message check refuses with its place, wherever it stood: raw in
// the header or in an encoded word.
QString decodeSubject(const QByteArray& mail, GMimeMessage* message)
{
    GMimeHeaderList* headers = g_mime_object_get_header_list(GMIME_OBJECT(message));
    GMimeHeader* header = g_mime_header_list_get_header(headers, "Subject");
    if (!header)
        return QString();
    QByteArrayList pieces;
    if (const std::optional<QByteArray> raw = valueWithNul(mail, header)) {
        pieces = raw->split('\0');
    } else {
        char* unfolded = g_mime_utils_header_unfold(g_mime_header_get_raw_value(header));
        pieces << QByteArray(unfolded);
        g_free(unfolded);
    }
    QStringList text;
    for (const QByteArray& piece : std::as_const(pieces)) {
        QStringList decoded;
        for (const QByteArray& part : joinEncodedWords(piece).split('\0'))
            decoded << decodeHeaderPiece(part);
        text << decoded.join(QChar(0));
    }
    return text.join(QChar(0));
}

GMimeTextPart* firstTextPart(GMimeObject* object)
{
    if (GMIME_IS_MULTIPART(object)) {
        GMimeMultipart* multipart = GMIME_MULTIPART(object);
        const int count = g_mime_multipart_get_count(multipart);
        for (int i = 0; i < count; ++i) {
            if (GMimeTextPart* part = firstTextPart(g_mime_multipart_get_part(multipart, i)))
                return part;
        }
        return nullptr;
    }
    if (!GMIME_IS_TEXT_PART(object))
        return nullptr;
    if (!g_mime_content_type_is_type(g_mime_object_get_content_type(object), "text", "plain"))
        return nullptr;
    GMimeContentDisposition* disposition = g_mime_object_get_content_disposition(object);
    if (disposition && g_mime_content_disposition_is_attachment(disposition))
        return nullptr;
    return GMIME_TEXT_PART(object);
}

struct PartText
{
    QString text;
    QString failure;
};

// Undoes the transfer encoding and converts the charset to UTF-8. Like a mail
// program, it skips bytes that are not valid in the charset rather than
// refusing the whole part for one of them.
PartText decodePart(GMimeTextPart* part)
{
    GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(part));
    if (!content)
        return {};
    ObjectPtr<GMimeStream> memory(g_mime_stream_mem_new());
    const char* label = g_mime_text_part_get_charset(part);
    const QByteArray charset = label ? iconvCharset(label) : QByteArray();
    const QByteArray lower = charset.toLower();
    if (label && lower != "us-ascii" && lower != "utf-8") {
        ObjectPtr<GMimeFilter> filter(g_mime_filter_charset_new(charset.constData(), "UTF-8"));
        if (!filter) {
            // The label is the sender's text: it goes into the bounce and
            // the mail log.
            return {QString(), QStringLiteral("the mail's text is in a charset this gateway cannot "
                                              "read (%1)")
                                   .arg(escapedText(QString::fromLatin1(label)))};
        }
        ObjectPtr<GMimeStream> filtered(g_mime_stream_filter_new(memory.get()));
        g_mime_stream_filter_add(GMIME_STREAM_FILTER(filtered.get()), filter.get());
        g_mime_data_wrapper_write_to_stream(content, filtered.get());
        g_mime_stream_flush(filtered.get());
    } else {
        // No charset, US-ASCII or UTF-8: read as UTF-8, which holds the other two.
        g_mime_data_wrapper_write_to_stream(content, memory.get());
    }
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(memory.get()));
    return {fromUtf8(QByteArray(reinterpret_cast<const char*>(bytes->data), bytes->len)),
            QString()};
}

} // namespace

MailText MailText::fromMail(const QByteArray& mail)
{
    initGMime();
    MailText result;
    ObjectPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(mail.constData(), mail.size()));
    ObjectPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    ObjectPtr<GMimeMessage> message(g_mime_parser_construct_message(parser.get(), nullptr));
    if (!message) {
        result.m_failure = QStringLiteral("the input is not a mail message");
        return result;
    }

    const QString subject = decodeSubject(mail, message.get()).trimmed();
    if (!subject.isEmpty()) {
        result.m_source = Source::Subject;
        result.m_text = subject;
        return result;
    }

    GMimeObject* body = g_mime_message_get_mime_part(message.get());
    GMimeTextPart* part = body ? firstTextPart(body) : nullptr;
    if (!part) {
        result.m_failure = QStringLiteral("the mail has no Subject and no text/plain part to take "
                                          "the message from");
        return result;
    }
    const PartText decoded = decodePart(part);
    if (!decoded.failure.isEmpty()) {
        result.m_failure = decoded.failure;
        return result;
    }
    for (const QString& line : decoded.text.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty()) {
            result.m_source = Source::Body;
            result.m_text = trimmed;
            return result;
        }
    }
    result.m_failure = QStringLiteral("the mail has no Subject and its text is empty");
    return result;
}

} // namespace kelvaro
