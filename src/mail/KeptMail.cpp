// SPDX-License-Identifier: GPL-3.0-or-later
#include "mail/KeptMail.h"

#include "mail/GMimeObjects.h"

#include <algorithm>
#include <cstring>

namespace kelvaro {

namespace {

// Enough for any boundary line: "--", a boundary of at most 70
// characters, "--" and some blanks. A longer line is content.
constexpr qsizetype kLineHead = 1024;

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

QByteArrayView withoutLineEnd(QByteArrayView line)
{
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

} // namespace

KeptMail::KeptMail()
{
    initGMime();
    m_line.reserve(kLineHead);
}

KeptMail::~KeptMail() = default;

void KeptMail::add(QByteArrayView bytes)
{
    const char* data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0 && m_mode != Mode::Done) {
        const void* lineEnd = std::memchr(data, '\n', size_t(left));
        const qsizetype take = lineEnd ? static_cast<const char*>(lineEnd) - data + 1 : left;
        // A line is only passed over where its first byte tells that it
        // cannot matter: most of a long mail is read that way.
        const bool lineStart = !m_long && m_line.isEmpty() && !m_passingLine;
        if (lineStart && !canMatter(*data))
            m_passingLine = true;
        if (!m_passingLine)
            linePiece(QByteArrayView(data, take), lineEnd != nullptr);
        else if (lineEnd)
            m_passingLine = false;
        data += take;
        left -= take;
    }
}

void KeptMail::finish()
{
    if (m_mode == Mode::Done)
        return;
    if (m_long) {
        if (inHeaders())
            headerLineEnd();
        m_long = false;
    } else if (!m_line.isEmpty()) {
        wholeLine(m_line);
    }
    m_line.clear();
}

bool KeptMail::canMatter(char first) const
{
    // Past the bound of a header block only its end, a blank line, counts.
    if (inHeaders())
        return !m_blockCut || first == '\n' || first == '\r';
    // In a part whose content goes, only a boundary line counts.
    return m_keepText || first == '-';
}

// A line is read in pieces as they come; its first bytes are held until
// its end, or until they are more than a boundary line can be.
void KeptMail::linePiece(QByteArrayView piece, bool ends)
{
    if (!m_long) {
        const qsizetype room = kLineHead - m_line.size();
        if (piece.size() <= room) {
            m_line.append(piece);
            if (ends) {
                wholeLine(m_line);
                m_line.resize(0); // keeps its room
            }
            return;
        }
        m_line.append(piece.first(room));
        piece = piece.sliced(room);
        m_long = true;
        longLineStart(m_line);
    }
    longLineMore(piece);
    if (ends) {
        if (inHeaders())
            headerLineEnd();
        m_long = false;
        m_line.resize(0);
    }
}

void KeptMail::wholeLine(QByteArrayView line)
{
    if (inHeaders()) {
        if (withoutLineEnd(line).isEmpty()) {
            endHeaders(line);
            return;
        }
        headerLineStart(!isBlank(line.front()));
        headerBytes(line);
        headerLineEnd();
        return;
    }
    if (m_mode != Mode::Content)
        return;
    bool closing = false;
    const int level = delimiterLevel(line, &closing);
    if (level >= 0)
        delimiter(line, level, closing);
    else
        content(line);
}

// A line longer than its head is never blank and never a boundary.
void KeptMail::longLineStart(QByteArrayView head)
{
    if (inHeaders()) {
        headerLineStart(!isBlank(head.front()));
        headerBytes(head);
    } else if (m_mode == Mode::Content) {
        content(head);
    }
}

void KeptMail::longLineMore(QByteArrayView bytes)
{
    if (inHeaders())
        headerBytes(bytes);
    else if (m_mode == Mode::Content)
        content(bytes);
}

void KeptMail::headerLineStart(bool field)
{
    m_lineStart = m_kept.size();
    m_lineIsField = field;
    m_lineCut = false;
    m_lineDropped = m_blockCut;
    if (field && !m_blockCut)
        m_fieldStart = m_lineStart;
}

void KeptMail::headerBytes(QByteArrayView bytes)
{
    if (m_lineDropped)
        return;
    const qsizetype room = kHeaderBytes - m_headerUsed;
    if (bytes.size() <= room) {
        m_kept.append(bytes);
        m_headerUsed += bytes.size();
        return;
    }
    // The bound falls in this line. A header's first line keeps what fits
    // of it, so a long Subject still gives its beginning; a folded line
    // goes whole, so the header is cut where it was folded.
    qsizetype cutHeader = m_fieldStart;
    const auto dropLine = [this] {
        m_headerUsed -= m_kept.size() - m_lineStart;
        m_kept.truncate(m_lineStart);
    };
    if (!m_lineIsField) {
        dropLine();
    } else {
        m_kept.append(bytes.first(room));
        m_headerUsed += room;
        m_lineCut = true;
        // Without its colon, what is left of the name would read as the
        // start of the body: the cut falls before this header then.
        if (!QByteArrayView(m_kept).sliced(m_lineStart).contains(':')) {
            dropLine();
            m_lineCut = false;
            cutHeader = -1;
        }
    }
    m_blockCut = true;
    m_lineDropped = true;
    if (m_mode == Mode::TopHeaders) {
        m_topHeadersCut = true;
        m_cutHeaderOffset = cutHeader;
    }
}

void KeptMail::headerLineEnd()
{
    if (!m_lineCut)
        return;
    m_kept.append('\n');
    ++m_headerUsed;
    m_lineCut = false;
}

void KeptMail::endHeaders(QByteArrayView blankLine)
{
    const bool top = m_mode == Mode::TopHeaders;
    if (!top && m_blockCut) {
        // A part's headers cut: what kind of part it is may be lost.
        m_structureCut = true;
        m_mode = Mode::Done;
        return;
    }
    m_kept.append(blankLine);
    m_headerUsed += blankLine.size();
    m_blockCut = false;
    startContent(kindOfBlock(!top && m_inDigest));
}

// GMime's own reading of the header block just kept, so that the kept mail
// and the whole mail are read alike.
KeptMail::PartKind KeptMail::kindOfBlock(bool inDigest) const
{
    PartKind kind;
    ObjectPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(
        m_kept.constData() + m_blockStart, size_t(m_kept.size() - m_blockStart)));
    ObjectPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    ObjectPtr<GMimeObject> part(g_mime_parser_construct_part(parser.get(), nullptr));
    if (!part)
        return kind;
    // A part of a digest without a type of its own is a mail (RFC 2046).
    if (inDigest && !g_mime_object_get_header(part.get(), "Content-Type"))
        return kind;
    if (GMIME_IS_MULTIPART(part.get())) {
        const char* boundary = g_mime_multipart_get_boundary(GMIME_MULTIPART(part.get()));
        if (boundary && *boundary)
            kind.multipart =
                Multipart{QByteArray(boundary),
                          g_mime_content_type_is_type(g_mime_object_get_content_type(part.get()),
                                                      "multipart", "digest") != FALSE};
        return kind;
    }
    GMimeContentDisposition* disposition = g_mime_object_get_content_disposition(part.get());
    kind.text =
        GMIME_IS_TEXT_PART(part.get()) &&
        g_mime_content_type_is_type(g_mime_object_get_content_type(part.get()), "text", "plain") &&
        !(disposition && g_mime_content_disposition_is_attachment(disposition));
    return kind;
}

void KeptMail::startContent(PartKind kind)
{
    m_mode = Mode::Content;
    if (kind.multipart) {
        // Its preamble comes first, and is let go.
        m_levels.append(*kind.multipart);
        m_keepText = false;
        return;
    }
    m_keepText = kind.text;
    // Nothing after a part of the mail's own that is no text can matter.
    if (!m_keepText && m_levels.isEmpty())
        m_mode = Mode::Done;
}

// The level of the multipart whose boundary the line is, innermost first;
// -1 when it is none. A boundary line is "--", the boundary, "--" for the
// last, and maybe blanks (RFC 2046).
int KeptMail::delimiterLevel(QByteArrayView line, bool* closing) const
{
    const QByteArrayView text = withoutLineEnd(line);
    if (m_levels.isEmpty() || !text.startsWith("--"))
        return -1;
    for (qsizetype i = m_levels.size() - 1; i >= 0; --i) {
        const QByteArray& boundary = m_levels[i].boundary;
        if (text.size() < 2 + boundary.size() || text.sliced(2, boundary.size()) != boundary)
            continue;
        QByteArrayView rest = text.sliced(2 + boundary.size());
        const bool last = rest.startsWith("--");
        if (last)
            rest = rest.sliced(2);
        if (std::all_of(rest.begin(), rest.end(), isBlank)) {
            *closing = last;
            return int(i);
        }
    }
    return -1;
}

void KeptMail::delimiter(QByteArrayView line, int level, bool closing)
{
    if (m_keepText) {
        // The text part is whole: nothing after it is needed.
        m_kept.append(line);
        m_mode = Mode::Done;
        return;
    }
    if (!keepStructure(line))
        return;
    m_levels.resize(level + 1);
    if (closing) {
        // Its epilogue follows, and is let go.
        m_levels.removeLast();
        return;
    }
    m_inDigest = m_levels.last().digest;
    m_mode = Mode::PartHeaders;
    m_blockStart = m_kept.size();
    m_blockCut = false;
}

void KeptMail::content(QByteArrayView bytes)
{
    if (!m_keepText)
        return;
    const qsizetype room = kTextBytes - m_textKept;
    if (bytes.size() > room) {
        // The page comes from the beginning: the rest is only read.
        m_kept.append(bytes.first(room));
        m_textKept = kTextBytes;
        m_textCut = true;
        m_mode = Mode::Done;
        return;
    }
    m_kept.append(bytes);
    m_textKept += bytes.size();
}

bool KeptMail::keepStructure(QByteArrayView bytes)
{
    if (m_headerUsed + bytes.size() > kHeaderBytes) {
        m_structureCut = true;
        m_mode = Mode::Done;
        return false;
    }
    m_kept.append(bytes);
    m_headerUsed += bytes.size();
    return true;
}

} // namespace kelvaro
