// SPDX-License-Identifier: GPL-3.0-or-later
// Every character of the code table and the code it keys, from the table's
// eleven rows as the message centres define them: the numeric row, then the
// character rows 1 to 10; row and column 10 are written "0".

#include "message/CodeTable.h"
#include "message/MessageEncoder.h"

#include <QTest>

using namespace kelvaro;

namespace {

const QString kRows[11] = {
    QStringLiteral("１２３４５６７８９０"),     QStringLiteral("アイウエオＡＢＣＤＥ"),
    QStringLiteral("カキクケコＦＧＨＩＪ"),     QStringLiteral("サシスセソＫＬＭＮＯ"),
    QStringLiteral("タチツテトＰＱＲＳＴ"),     QStringLiteral("ナニヌネノＵＶＷＸＹ"),
    QStringLiteral("ハヒフヘホＺ：’、。"),      QStringLiteral("マミムメモ＊／＋－＝"),
    QStringLiteral("ヤ（ユ）ヨ＃￥．％＄"),     QStringLiteral("ラリルレロ！？＿＜＞"),
    QStringLiteral("ワヲン゛゜＠＆＾；\u3000"),
};

} // namespace

class TestCodeTable : public QObject
{
    Q_OBJECT

private slots:
    void eachCharacterKeysItsCode_data();
    void eachCharacterKeysItsCode();
    void withoutCode_data();
    void withoutCode();
};

void TestCodeTable::eachCharacterKeysItsCode_data()
{
    QTest::addColumn<QString>("character");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("code");

    for (int row = 0; row < 11; ++row) {
        for (int column = 1; column <= 10; ++column) {
            const QString character = kRows[row].mid(column - 1, 1);
            const QString columnDigit = QString::number(column % 10);
            // The numeric row keys the column alone; a character row its
            // row digit, then the column digit.
            const bool numeric = row == 0;
            const QString code = numeric ? columnDigit : QString::number(row % 10) + columnDigit;
            QTest::addRow("row %d column %d U+%04X", row, column, character.at(0).unicode())
                << character << (numeric ? QStringLiteral("NUM") : QStringLiteral("CHR")) << code;
        }
    }
}

void TestCodeTable::eachCharacterKeysItsCode()
{
    QFETCH(QString, character);
    QFETCH(QString, mode);
    QFETCH(QString, code);

    QVERIFY(hasCode(character.at(0)));
    MessageResults results;
    EncodeMessage(character, results);
    QCOMPARE(results.MessageCheckResult, QStringLiteral("Nothing"));
    QCOMPARE(results.MessageMode, mode);
    QCOMPARE(results.MessageCodes[1], code + u'#');
    QCOMPARE(results.MessageCodes[2], QStringLiteral("End-Message OK"));
    // Twice in a row: one run, the code twice.
    EncodeMessage(character + character, results);
    QCOMPARE(results.MessageCodes[1], code + code + u'#');
}

void TestCodeTable::withoutCode_data()
{
    QTest::addColumn<QChar>("character");
    // Near misses of the table's characters: the half-width forms, a
    // small kana, the long vowel mark, the ASCII space, NUL.
    QTest::newRow("ASCII A") << QChar(u'A');
    QTest::newRow("ASCII 1") << QChar(u'1');
    QTest::newRow("half-width ｱ") << QChar(u'ｱ');
    QTest::newRow("small ァ") << QChar(u'ァ');
    QTest::newRow("long vowel ー") << QChar(u'ー');
    QTest::newRow("ASCII space") << QChar(u' ');
    QTest::newRow("NUL") << QChar(u'\0');
}

void TestCodeTable::withoutCode()
{
    QFETCH(QChar, character);
    QVERIFY(!hasCode(character));
}

QTEST_APPLESS_MAIN(TestCodeTable)
#include "tst_code_table.moc"
