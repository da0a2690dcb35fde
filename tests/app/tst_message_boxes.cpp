// SPDX-License-Identifier: GPL-3.0-or-later
// The message boxes as the programs show them: Qt's standard buttons in
// Japanese with their access keys.

#include "ui/MessageBoxes.h"
#include "ui/ProgramStart.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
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

QTEST_MAIN(TestMessageBoxes)
#include "tst_message_boxes.moc"
