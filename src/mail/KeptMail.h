// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <optional>

namespace kelvaro {

// What a gateway keeps of one mail of any length, read piece by piece as
// it arrives: at most 256 KiB of headers (the mail's own, a MIME part's,
// the boundary lines between parts) and at most 64 KiB of the content of
// the first text/plain part that is not an attachment. Every other part's
// content, the text after that part and whatever passes a bound are read
// and let go. What is kept is a mail of the same structure, which GMime
// reads as it would read the whole, but for what was let go.
class KeptMail
{
public:
    static constexpr qsizetype kHeaderBytes = 256 * 1024;
    static constexpr qsizetype kTextBytes = 64 * 1024;

    KeptMail();
    ~KeptMail();
    KeptMail(const KeptMail&) = delete;
    KeptMail& operator=(const KeptMail&) = delete;

    // The next bytes of the mail, then the end of it.
    void add(QByteArrayView bytes);
    void finish();

    // After finish(): the mail as kept.
    const QByteArray& bytes() const { return m_kept; }
    // The mail's own headers passed their bound: those after it were let
    // go, and the header it cut, if any, starts at cutHeaderOffset() (-1:
    // the cut fell between two headers).
    bool topHeadersCut() const { return m_topHeadersCut; }
    qsizetype cutHeaderOffset() const { return m_cutHeaderOffset; }
    // The headers' bound ran out inside the MIME structure before a text
    // part was kept whole: the text part may lie beyond it.
    bool structureCut() const { return m_structureCut; }
    // The text part's content passed its bound.
    bool textCut() const { return m_textCut; }

private:
    enum class Mode { TopHeaders, PartHeaders, Content, Done };
    struct Multipart
    {
        QByteArray boundary;
        bool digest = false; // a part without a Content-Type is a mail
    };
    struct PartKind
    {
        bool text = false; // the kind of part a page is taken from
        std::optional<Multipart> multipart;
    };

    bool canMatter(char first) const;
    void linePiece(QByteArrayView piece, bool ends);
    void wholeLine(QByteArrayView line);
    void longLineStart(QByteArrayView head);
    void longLineMore(QByteArrayView bytes);

    bool inHeaders() const { return m_mode == Mode::TopHeaders || m_mode == Mode::PartHeaders; }
    void headerLineStart(bool field);
    void headerBytes(QByteArrayView bytes);
    void headerLineEnd();
    void endHeaders(QByteArrayView blankLine);
    PartKind kindOfBlock(bool inDigest) const;
    void startContent(PartKind kind);

    int delimiterLevel(QByteArrayView line, bool* closing) const;
    void delimiter(QByteArrayView line, int level, bool closing);
    void content(QByteArrayView bytes);
    bool keepStructure(QByteArrayView bytes);

    QByteArray m_kept;
    Mode m_mode = Mode::TopHeaders;
    QList<Multipart> m_levels; // the multiparts the reader is in, outermost first
    bool m_inDigest = false;   // the part being read belongs to a multipart/digest

    // The line being read: its first bytes, and whether it is longer.
    QByteArray m_line;
    bool m_long = false;
    bool m_passingLine = false; // the line being read cannot matter

    qsizetype m_headerUsed = 0;
    qsizetype m_blockStart = 0; // where the header block being read starts
    qsizetype m_fieldStart = 0; // where its last header starts
    qsizetype m_lineStart = 0;  // where its line being read starts
    bool m_lineIsField = false;
    bool m_lineDropped = false;
    bool m_lineCut = false;
    bool m_blockCut = false;

    bool m_keepText = false; // the content being read is the text part's
    qsizetype m_textKept = 0;

    bool m_topHeadersCut = false;
    qsizetype m_cutHeaderOffset = -1;
    bool m_structureCut = false;
    bool m_textCut = false;
};

} // namespace kelvaro
