// SPDX-License-Identifier: GPL-3.0-or-later
#include "message/TextFitting.h"

#include "message/CodeTable.h"

#include <QJsonArray>
#include <QSet>
#include <array>
#include <vector>

namespace kelvaro {

namespace {

constexpr QChar kSpace(0x3000); // the code table's space
constexpr QChar kVoicedMark(0x309B);
constexpr QChar kSemiVoicedMark(0x309C);

// clang-format off
const QList<TextFitting::Row> kTable = {
    {u"opening brackets",  u"[{［｛",                               QChar(0xFF08)}, // （
    {u"closing brackets",  u"]}］｝",                               QChar(0xFF09)}, // ）
    {u"vertical bars",     u"|｜",                                  QChar(0xFF0F)}, // ／
    {u"tildes, wave dash", u"~～〜",                                QChar(0xFF0D)}, // －
    {u"backquotes",        u"`｀",                                  QChar(0x2019)}, // ’
    // What Unicode counts as a line end (UAX #14 classes BK, CR, LF, NL).
    {u"tab, line ends",    u"\t\n\v\f\r\u0085\u2028\u2029",         kSpace},
    {u"other spaces",      u"\u00A0\u1680\u2000\u2001\u2002\u2003\u2004\u2005\u2006\u2007"
                           u"\u2008\u2009\u200A\u202F\u205F",       kSpace},
};
// clang-format on

// Shown in a summary before "and N more".
constexpr qsizetype kNamesShown = 8;

// For each UTF-16 unit: the character of the code table it becomes
// (itself when it has a code), or 0 when it is dropped. A flat table, as
// every character of a long text is looked up.
const std::array<char16_t, 0x10000>& fitted()
{
    static const std::array<char16_t, 0x10000> table = [] {
        std::array<char16_t, 0x10000> t{};
        for (char32_t u = 0; u < 0x10000; ++u)
            if (hasCode(QChar(char16_t(u))))
                t[u] = char16_t(u);
        for (const TextFitting::Row& row : kTable)
            for (const QChar c : row.from) {
                Q_ASSERT(t[c.unicode()] == 0);
                t[c.unicode()] = row.to.unicode();
            }
        return t;
    }();
    return table;
}

bool isSoundMark(QChar c)
{
    return c == kVoicedMark || c == kSemiVoicedMark;
}

// UTF-16 units of the character that starts at i: a surrogate pair is one
// character; a lone surrogate counts as one of its own.
qsizetype widthAt(QStringView text, qsizetype i)
{
    return text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
}

QString shownList(const QStringList& characters)
{
    QStringList shown;
    for (qsizetype k = 0; k < characters.size() && k < kNamesShown; ++k) {
        const QString name = TextFitting::name(characters[k]);
        shown.append(name == characters[k] ? u'"' + name + u'"' : name);
    }
    QString text = shown.join(QStringLiteral(", "));
    if (characters.size() > kNamesShown)
        text += QStringLiteral(" and %1 more").arg(characters.size() - kNamesShown);
    return text;
}

QJsonArray namesArray(const QStringList& characters)
{
    QJsonArray array;
    for (const QString& c : characters)
        array.append(TextFitting::name(c));
    return array;
}

} // namespace

const QList<TextFitting::Row>& TextFitting::table()
{
    return kTable;
}

TextFitting::Result TextFitting::fit(QStringView converted)
{
    // Each character replaced or dropped, once, where first met: a text
    // of many characters without a code costs no more than its kinds.
    struct Change
    {
        qsizetype at; // the character's place in the converted text, 0-based
        QStringView character;
        bool dropped;
    };
    QList<Change> changes;
    std::vector<bool> metUnit(0x10000);
    QSet<char32_t> metPair;
    QString page;
    QList<qsizetype> from; // for each character of page: its place in the converted text
    bool spaceWaiting = false;
    qsizetype spaceAt = 0;

    Result result;
    qsizetype i = 0;
    // One character past a page is enough to know whether and where to
    // cut; the rest is only counted.
    while (i < converted.size() && page.size() <= kMaxMessageLength) {
        const qsizetype width = widthAt(converted, i);
        const QStringView character = converted.mid(i, width);
        const qsizetype at = result.before++;
        i += width;

        const char16_t unit = character[0].unicode();
        const QChar c(width == 1 ? fitted()[unit] : char16_t(0));
        if (c.isNull() || c != character[0]) {
            bool met = false;
            if (width == 1) {
                met = metUnit[unit];
                metUnit[unit] = true;
            } else {
                const char32_t point = QChar::surrogateToUcs4(character[0], character[1]);
                met = metPair.contains(point);
                metPair.insert(point);
            }
            if (!met)
                changes.append({at, character, c.isNull()});
            if (c.isNull())
                continue;
        }
        // A space waits for what follows it: runs become one, and none is
        // left at either end.
        if (c == kSpace) {
            if (!spaceWaiting && !page.isEmpty()) {
                spaceWaiting = true;
                spaceAt = at;
            }
            continue;
        }
        if (spaceWaiting) {
            page += kSpace;
            from.append(spaceAt);
            spaceWaiting = false;
        }
        page += c;
        from.append(at);
    }
    for (; i < converted.size(); i += widthAt(converted, i))
        ++result.before;

    if (page.size() > kMaxMessageLength) {
        qsizetype keep = kMaxMessageLength;
        if (isSoundMark(page[keep]) && !isSoundMark(page[keep - 1]))
            --keep;
        if (page[keep - 1] == kSpace)
            --keep;
        page.truncate(keep);
        const qsizetype last = from[keep - 1];
        result.cut = result.before - last - 1;
        changes.removeIf([last](const Change& change) { return change.at > last; });
    }

    for (const Change& change : changes)
        (change.dropped ? result.dropped : result.replaced).append(change.character.toString());
    result.changed = page != converted;
    result.text = page;
    result.after = page.size();
    return result;
}

namespace {

// By hand: a lone surrogate must keep its own value, not become U+FFFD.
char32_t firstPoint(QStringView character)
{
    if (widthAt(character, 0) == 2)
        return QChar::surrogateToUcs4(character[0], character[1]);
    return character[0].unicode();
}

} // namespace

QString TextFitting::name(QStringView character)
{
    if (character.isEmpty())
        return QString();
    const char32_t point = firstPoint(character);
    // Not a control, format, surrogate, private-use or unassigned one, nor
    // one that cannot be seen alone: a space or a combining mark.
    if (QChar::isPrint(point) && !QChar::isSpace(point) && !QChar::isMark(point))
        return character.first(widthAt(character, 0)).toString();
    return codePoint(character);
}

QString TextFitting::codePoint(QStringView character)
{
    if (character.isEmpty())
        return QString();
    return QStringLiteral("U+%1").arg(uint(firstPoint(character)), 4, 16, QChar(u'0')).toUpper();
}

QString TextFitting::Result::summary() const
{
    return QStringLiteral("fitted: ") + detail();
}

QString TextFitting::Result::detail() const
{
    QString line = QStringLiteral("%1 -> %2 characters").arg(before).arg(after);
    if (!replaced.isEmpty())
        line += QStringLiteral(", replaced ") + shownList(replaced);
    if (!dropped.isEmpty())
        line += QStringLiteral(", dropped ") + shownList(dropped);
    if (cut > 0)
        line += QStringLiteral(", cut %1 at the end").arg(cut);
    return line;
}

QJsonObject TextFitting::Result::toJson() const
{
    return {
        {QStringLiteral("before"), qint64(before)},
        {QStringLiteral("after"), qint64(after)},
        {QStringLiteral("replaced"), namesArray(replaced)},
        {QStringLiteral("dropped"), namesArray(dropped)},
        {QStringLiteral("cut"), qint64(cut)},
    };
}

} // namespace kelvaro
