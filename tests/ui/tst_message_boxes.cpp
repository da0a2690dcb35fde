// SPDX-License-Identifier: GPL-3.0-or-later
// The message boxes as the programs show them: Qt's standard buttons in
// Japanese with their access keys.

#include "ui/MessageBoxes.h"
#include "ui/ProgramStart.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <functional>

using namespace kelvaro;

Q_DECLARE_METATYPE(kelvaro::BoxButtons)

namespace {

// Runs `look` on the box once it is up; the box stays up until `look`
// answers it.
void whenBoxIsUp(const std::function<void(QMessageBox&)>& look)
{
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, look] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        look(*box);
    });
    poll->start();
}

} // namespace

class TestMessageBoxes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { useJapaneseQtTexts(*QCoreApplication::instance()); }
    void japaneseButtons_data();
    void japaneseButtons();
    void wholeTitleFits_data();
    void wholeTitleFits();
};

void TestMessageBoxes::japaneseButtons_data()
{
    QTest::addColumn<BoxButtons>("buttons");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<int>("key"); // pressed with Alt, or Return alone
    QTest::addColumn<qint16>("answer");

    const QStringList yesNo{QStringLiteral("はい(&Y)"), QStringLiteral("いいえ(&N)")};
    // clang-format off
    QTest::newRow("Yes and No, Alt+N") << BoxButtons::YesNo << yesNo                    << int(Qt::Key_N)      << kAnswerNo;
    QTest::newRow("Yes and No, Alt+Y") << BoxButtons::YesNo << yesNo                    << int(Qt::Key_Y)      << kAnswerYes;
    QTest::newRow("OK, Return")        << BoxButtons::Ok    << QStringList{"OK"}        << int(Qt::Key_Return) << kAnswerOk;
    // clang-format on
}

void TestMessageBoxes::japaneseButtons()
{
    QFETCH(BoxButtons, buttons);
    QFETCH(QStringList, texts);
    QFETCH(int, key);
    QFETCH(qint16, answer);

    QStringList shown;
    bool leftUp = false;
    whenBoxIsUp([&](QMessageBox& box) {
        for (QAbstractButton* button : box.buttons())
            shown.append(button->text());
        if (!QTest::qWaitForWindowActive(&box))
            qWarning("box not active");
        QTest::keyClick(&box, Qt::Key(key),
                        key == Qt::Key_Return ? Qt::NoModifier : Qt::AltModifier);
        // A key that answers nothing must not leave the test waiting.
        QTimer::singleShot(std::chrono::seconds(5), &box, [&] {
            leftUp = true;
            box.done(-1);
        });
    });
    MessageBoxes boxes;
    const qint16 got = boxes.show(QStringLiteral("確認"), QStringLiteral("よろしいですか？"),
                                  BoxIcon::Question, buttons);

    QVERIFY(!leftUp);
    shown.sort();
    texts.sort();
    QCOMPARE(shown, texts);
    QCOMPARE(got, answer);
}

void TestMessageBoxes::wholeTitleFits_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");

    // clang-format off
    QTest::newRow("modem test failed") << "ｴﾗｰ名：Can't Open COM Port of 1st DialStep." << "ﾓﾃﾞﾑﾁｪｯｸに失敗しました．";
    QTest::newRow("connect step 2")    << "ｴﾗｰ名：Can't Send AT of 2nd ConnectStep."   << "失敗";
    QTest::newRow("line kind's name")  << "汎用デジタルカード（音声モード未対応）"      << "待ち時間を既定値に戻しますか？";
    // clang-format on
}

void TestMessageBoxes::wholeTitleFits()
{
    QFETCH(QString, title);
    QFETCH(QString, text);

    int width = 0;
    int needed = 0;
    whenBoxIsUp([&](QMessageBox& box) {
        width = box.width();
        // The title as a title bar draws it (bold), beside a close, a
        // maximise and a minimise button about as wide as the bar is high.
        QFont font = QApplication::font("QMdiSubWindowTitleBar");
        font.setBold(true);
        needed = QFontMetrics(font).horizontalAdvance(title) +
                 3 * box.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &box);
        QTest::keyClick(&box, Qt::Key_Return);
    });
    MessageBoxes boxes;
    boxes.show(title, text, BoxIcon::Exclamation, BoxButtons::Ok);

    QVERIFY(needed > 0);
    QVERIFY2(width >= needed, qPrintable(QStringLiteral("%1 < %2").arg(width).arg(needed)));
}

QTEST_MAIN(TestMessageBoxes)
#include "tst_message_boxes.moc"
