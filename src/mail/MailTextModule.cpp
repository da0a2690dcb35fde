// SPDX-License-Identifier: GPL-3.0-or-later
#include "mail/MailTextModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <dlfcn.h>

namespace kelvaro {

QString MailTextModule::path()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() +
                           QStringLiteral("/" KELVARO_MODULE_DIR_FROM_BIN "/kelvaro-mail-text.so"));
}

bool MailTextModule::load(QString* error)
{
    void* module = ::dlopen(QFile::encodeName(path()).constData(), RTLD_NOW | RTLD_LOCAL);
    if (module)
        m_fromInput = reinterpret_cast<FromInput>(::dlsym(module, "kelvaroMailTextFromInput"));
    if (m_fromInput)
        return true;
    if (error)
        *error = QStringLiteral("the mail reader cannot be loaded: ") +
                 QString::fromLocal8Bit(::dlerror());
    return false;
}

MailText MailTextModule::fromInput(QIODevice& input) const
{
    MailText text;
    m_fromInput(&input, &text);
    return text;
}

} // namespace kelvaro
