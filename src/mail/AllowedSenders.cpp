// SPDX-License-Identifier: GPL-3.0-or-later
#include "mail/AllowedSenders.h"

#include <QFile>

namespace kelvaro {

namespace {

// Reads the list of allowed senders into two lower-case lists, whole addresses and bare domains,
// and checks a sender against both. load only fetches the bytes and parse does the work; allows
// lowers its argument the same way, so the plain comparisons match.
bool isAddressPart(const QString& part)
{
    if (part.isEmpty())
        return false;
    for (const QChar c : part) {
        if (c.isSpace() || c == QLatin1Char('@') || c == QLatin1Char('<') ||
            c == QLatin1Char('>') || c.unicode() < 0x20)
            return false;
    }
    return true;
}

} // namespace

std::optional<AllowedSenders> AllowedSenders::load(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error =
            QStringLiteral("cannot read the allowed senders %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    return parse(file.readAll(), path, error);
}

std::optional<AllowedSenders> AllowedSenders::parse(const QByteArray& content,
                                                    const QString& origin, QString* error)
{
    AllowedSenders senders;
    const QStringList lines = QString::fromUtf8(content).split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Trimming also takes the CR of a CRLF file, and lets a '#' follow leading blanks.
        const QString line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype at = line.lastIndexOf(QLatin1Char('@'));
        const QString local = line.left(at);
        const QString domain = line.mid(at + 1);
        if (at < 0 || !isAddressPart(domain) || (at > 0 && !isAddressPart(local))) {
            *error = QStringLiteral("%1:%2: not an address or @domain: %3")
                         .arg(origin)
                         .arg(i + 1)
                         .arg(line);
            // One bad line refuses the whole file, so a list is never used in part.
            return std::nullopt;
        }
        if (at == 0)
            senders.m_domains.append(domain.toLower());
        else
            senders.m_addresses.append(line.toLower());
    }
    // A file with nothing but comments gives an empty list, which allows nobody.
    return senders;
}

bool AllowedSenders::allows(const QString& envelopeSender) const
{
    const QString sender = envelopeSender.trimmed().toLower();
    const qsizetype at = sender.lastIndexOf(QLatin1Char('@'));
    if (at <= 0)
        return false; // the null sender, or no domain to check
    if (m_addresses.contains(sender))
        return true;
    // The domain must match whole: "example.org" in the list does not admit a sender at
    // "mail.example.org".
    return m_domains.contains(sender.mid(at + 1));
}

} // namespace kelvaro
