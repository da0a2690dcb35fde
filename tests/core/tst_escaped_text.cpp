// SPDX-License-Identifier: GPL-3.0-or-later
// Outside text as it goes into a log line or a record: control characters
// and the backslash escaped, everything else as it is.

#include "core/EscapedText.h"

#include <QTest>

using namespace kelvaro;

class TestEscapedText : public QObject
{
    Q_OBJECT

private slots:
    void escapes_data();
    void escapes();
    void boxKeepsItsLineBreaks();
};

void TestEscapedText::escapes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("escaped");

    // clang-format off
    QTest::newRow("plain address")       << "nagios@mon.example.org"          << "nagios@mon.example.org";
    QTest::newRow("empty")               << ""                                << "";
    QTest::newRow("Japanese")            << "停電　ＤＢ２"                     << "停電　ＤＢ２";
    QTest::newRow("terminal title")      << "\x1b]0;OWNED\a\x1b[2J@x"         << "\\x1B]0;OWNED\\x07\\x1B[2J@x";
    QTest::newRow("forged second line")  << "a@x\r\nQ2: from=<root@x>"       << "a@x\\x0D\\x0AQ2: from=<root@x>";
    QTest::newRow("NUL and tab")         << QString::fromUtf16(u"T\0E\tS", 5) << "T\\x00E\\x09S";
    QTest::newRow("DEL and C1")          << QString::fromUtf16(u"\x7f\x80\x9b\x9f\xa0")
                                         << QString::fromUtf16(u"\\x7F\\x80\\x9B\\x9F\xa0");
    QTest::newRow("backslash stays read") << "a\\x1B"                          << "a\\\\x1B";
    QTest::newRow("emoji untouched")     << "🔥 DiskFull"                      << "🔥 DiskFull";
    // clang-format on
}

void TestEscapedText::escapes()
{
    QFETCH(QString, text);
    QFETCH(QString, escaped);
    QCOMPARE(escapedText(text), escaped);
    for (const QChar c : escapedText(text))
        QVERIFY2(c.unicode() >= 0x20 && (c.unicode() < 0x7F || c.unicode() > 0x9F),
                 qPrintable(QStringLiteral("U+%1 left").arg(c.unicode(), 4, 16)));
}

void TestEscapedText::boxKeepsItsLineBreaks()
{
    // A box's text quotes a refused character between its own CR line
    // breaks: those stay, the quoted control character does not.
    const QString box = QStringLiteral("「　\x1b　」は\r\r・\n\\");
    QCOMPARE(escapedText(box, QChar(u'\r')), QStringLiteral("「　\\x1B　」は\r\r・\\x0A\\\\"));
}

QTEST_GUILESS_MAIN(TestEscapedText)
#include "tst_escaped_text.moc"
