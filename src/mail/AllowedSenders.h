// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace kelvaro {

// The envelope senders a mail gateway pages for: a file with one address
// (user@example.org) or one domain (@example.org) a line; blank lines and
// lines starting with '#' are ignored. Addresses compare without regard to
// case, as Postfix's access tables do. The null sender is never allowed.
class AllowedSenders
{
public:
    // nullopt, with *error saying why (file and line), when the file cannot
    // be read or a line is neither an address nor a domain.
    static std::optional<AllowedSenders> load(const QString& path, QString* error);
    static std::optional<AllowedSenders> parse(const QByteArray& content, const QString& origin,
                                               QString* error);

    bool allows(const QString& envelopeSender) const;

private:
    QStringList m_addresses; // lower case
    QStringList m_domains;   // lower case, without the '@'
};

} // namespace kelvaro
