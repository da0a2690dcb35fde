// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "mail/MailText.h"

#include <QString>

namespace kelvaro {

// MailText's reading of a mail, loaded on demand from kelvaro-send's mail
// module: GMime and the libraries it needs are loaded only by the mail
// mode. The module lies at one path relative to the program's folder
// (the build tree and the package both put it there); it is opened by that
// path, never looked for on PATH or LD_LIBRARY_PATH, and stays loaded.
class MailTextModule
{
public:
    // The module's file for the running program.
    static QString path();

    // False, with the reason, when the module cannot be loaded.
    bool load(QString* error);
    // After load(): the text of the mail, read to the end of the input.
    MailText fromInput(QIODevice& input) const;

private:
    using FromInput = void (*)(QIODevice* input, MailText* text);

    FromInput m_fromInput = nullptr;
};

} // namespace kelvaro
