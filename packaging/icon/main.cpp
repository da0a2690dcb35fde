// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the program's icon into an icon theme folder, one PNG file a size:
//   kelvaro_render_icon THEME_DIR NAME SIZE...
// makes THEME_DIR/<size>x<size>/apps/NAME.png from the window icon's drawing.
#include "ui/AppIcon.h"

#include <QDir>
#include <cstdio>
#include <sysexits.h>

int main(int argc, char* argv[])
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s THEME_DIR NAME SIZE...\n", argv[0]);
        return EX_USAGE;
    }
    const QString themeDir = QString::fromLocal8Bit(argv[1]);
    const QString name = QString::fromLocal8Bit(argv[2]);
    for (int i = 3; i < argc; ++i) {
        bool ok = false;
        const int size = QString::fromLatin1(argv[i]).toInt(&ok);
        if (!ok || size < 16 || size % 16 != 0) {
            std::fprintf(stderr, "%s: size %s is not a multiple of 16\n", argv[0], argv[i]);
            return EX_USAGE;
        }
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(themeDir).arg(size);
        const QString file = QStringLiteral("%1/%2.png").arg(folder, name);
        if (!QDir().mkpath(folder) || !kelvaro::appIconImage(size).save(file, "PNG")) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], qPrintable(file));
            return EX_CANTCREAT;
        }
    }
    return 0;
}
