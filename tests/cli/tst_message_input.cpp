// SPDX-License-Identifier: GPL-3.0-or-later
// The message on standard input: one trailing line break goes, a text
// longer than what is kept is cut at a character, never inside one, and
// says so.
#include "cli/MessageInput.h"

#include <QTest>

using namespace kelvaro;

class TestMessageInput : public QObject
{
    Q_OBJECT

private slots:
    void fromInput_data();
    void fromInput();
};

void TestMessageInput::fromInput_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<bool>("utf8");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("cut");

    constexpr qsizetype kept = MessageInput::kKeptBytes;
    const QByteArray full(kept, 'A');
    // "ア" is three bytes in UTF-8: the bound falls after its first.
    const QByteArray split = QByteArray(kept - 1, 'A') + "\xE3\x82\xA2";
    // clang-format off
    QTest::newRow("LF") << QByteArray("ＡＢ\n") << true << QStringLiteral("ＡＢ") << false;
    QTest::newRow("CR LF") << QByteArray("ＡＢ\r\n") << true << QStringLiteral("ＡＢ") << false;
    QTest::newRow("only one line break goes") << QByteArray("AB\n\n") << true << QStringLiteral("AB\n") << false;
    QTest::newRow("NUL stays") << QByteArray("TE\0ST", 5) << true << QString::fromUtf16(u"TE\0ST", 5) << false;
    QTest::newRow("as long as kept, with its line break") << full + "\r\n" << true << QString::fromLatin1(full) << false;
    QTest::newRow("one byte more") << full + "B" << true << QString::fromLatin1(full) << true;
    QTest::newRow("cut inside a character") << split << true << QString(kept - 1, u'A') << true;
    QTest::newRow("far longer") << QByteArray(10 * kept, 'A') << true << QString::fromLatin1(full) << true;
    QTest::newRow("not UTF-8") << QByteArray("A\xFF") << false << QString() << false;
    // clang-format on
}

void TestMessageInput::fromInput()
{
    QFETCH(QByteArray, input);
    QFETCH(bool, utf8);
    QFETCH(QString, text);
    QFETCH(bool, cut);

    const std::optional<MessageInput::Text> read = MessageInput::fromInput(input);
    QCOMPARE(read.has_value(), utf8);
    if (!read)
        return;
    QCOMPARE(read->text, text);
    QCOMPARE(read->cut, cut);
}

QTEST_GUILESS_MAIN(TestMessageInput)
#include "tst_message_input.moc"
