// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/PortDevice.h"
#include "settings/SettingsStore.h"
#include "settings/dialog/Form4.h"
#include "state/SharedState.h"
#include "support/FixedLayout.h"
#include "support/RecordingBoxes.h"
#include "support/TestConfigHome.h"
#include "ui/Beep.h"
#include "ui/GothicFonts.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <memory>

using namespace kelvaro;

namespace {

// The six names stand in the order of the line kind list, so their positions 0 to 5 are the
// numbers kept under DialKind/Value: 0 is kTone, 2 is kCard, 5 is kNoVoice. They are compared
// character by character with the list's texts and with DialKind/Name, full-width brackets
// included.
const QString kTone = QStringLiteral("一般電話回線（トーン）");
const QString kPulse = QStringLiteral("一般電話回線（パルス）");
const QString kCard = QStringLiteral("DATA/FAXカード（APC3-30）");
const QString kAdapter = QStringLiteral("DATA/FAXアダプター（APC2-20）");
const QString kVoice = QStringLiteral("汎用デジタルカード（音声モード対応）");
const QString kNoVoice = QStringLiteral("汎用デジタルカード（音声モード未対応）");
const QString kResetQuestion = QStringLiteral("待ち時間を既定値に戻しますか？");
const QString kResetDone = QStringLiteral("設定値を既定値に戻して保存しました．");

// Reads through a new SettingsStore instead of the fixture's, so a value counts as written only
// when another store object sees it too. "Nothing" is what comes back for a key that is not there,
// which tells an unwritten key from one written as an empty string.
QString stored(const QString& section, const QString& key)
{
    SettingsStore check;
    return check.ReadSetting(section, key, "Nothing");
}

// The keys run from Value1 to Value5 while the list counts from 0, so values[0] is Value1. A
// missing key shows up as "Nothing" and does not shorten the list, so a comparison still points at
// the right position.
QStringList storedWaitTimes()
{
    QStringList values;
    for (int n = 1; n <= 5; ++n)
        values.append(stored("WaitTime", QStringLiteral("Value%1").arg(n)));
    return values;
}

// One dialog on the current user's store, with the boxes it asks recorded
// and every beep counted.
struct Fixture
{
    SharedState state;
    SettingsStore store;
    test::RecordingBoxes boxes;
    // Counts from the fixture's construction on. Tests that expect an exact number after some
    // setup set it back to 0 just before the action they examine.
    int beeps = 0;
    // Declared last so that it is destroyed first, while the state, store and boxes handed to its
    // constructor still exist.
    std::unique_ptr<Form4> dialog;

    Fixture()
    {
        // The handler keeps a pointer to this fixture, so the fixture has to stay where it is, and
        // the destructor has to take the handler out again before the counter goes away.
        setBeepHandler([this] { ++beeps; });
    }
    ~Fixture() { setBeepHandler({}); }

    // Loads the dialog as the main window does; shown, it takes the line
    // kind list's selections as the user's.
    Form4& open(bool show = true)
    {
        // The flag reads 0 while the dialog loads and -1 once it is shown. Resetting it here keeps
        // a value left by an earlier dialog out of the load; loadNeverAsks skips this helper to
        // test that very case.
        state.DialogReady = 0;
        dialog = std::make_unique<Form4>(state, store, boxes);
        if (show) {
            dialog->show();
            // Only a warning, because QVERIFY leaves its function with a plain return and cannot
            // be used in one that returns a reference. A test that needs keyboard focus waits for
            // the active window itself.
            if (!QTest::qWaitForWindowExposed(dialog.get()))
                qWarning("dialog not exposed");
        }
        return *dialog;
    }

    // Looks the widget up by object name and type among all descendants of the dialog, so it works
    // only after the dialog has been made. The object names, indexes in brackets included, are
    // therefore part of what the tests rely on.
    template <typename T> T* control(const char* name)
    {
        T* widget = dialog->findChild<T*>(QString::fromLatin1(name));
        // Ends the whole test program instead of failing one test, so callers can use the result
        // without checking for null.
        if (!widget)
            qFatal("no control %s", name);
        return widget;
    }
    QComboBox* combo(const char* name) { return control<QComboBox>(name); }
    QLineEdit* box(const char* name) { return control<QLineEdit>(name); }
    QCheckBox* isdn() { return control<QCheckBox>("ISDN"); }
    // The counterpart of storedWaitTimes() for the screen: same order, same length, so both can be
    // compared with one expected list. The boxes are numbered from 1, like the keys.
    QStringList waitTimesShown()
    {
        QStringList values;
        for (int n = 1; n <= 5; ++n)
            values.append(box(QStringLiteral("Section[%1]").arg(n).toLatin1())->text());
        return values;
    }

    // Chooses an item of a list the way the user does: open it, pick.
    void choose(QComboBox* list, int index)
    {
        // No popup is opened here: the list gets the focus and its index is then set from code.
        // The real popup and the keys are exercised in lineKindBrowsedWithTheKeyboard().
        list->setFocus();
        // Choosing the item that is already current changes no index, and Qt then sends no change
        // signal. Callers have to pick a different item if they expect a write or a question.
        list->setCurrentIndex(index);
    }
};

} // namespace

// QTest runs the private slots in the order they are declared, and a slot ending in _data fills
// the table for the slot of the same name, which then runs once per row. The tests share no
// objects: each builds its own Fixture, usually seeds the store, opens the dialog, acts on a
// control, and compares the screen, the store, the recorded boxes and the beep count. Seeding has
// to come before opening, because the dialog reads the store while it is constructed.
class TestForm4 : public QObject
{
    Q_OBJECT

private slots:
    // QTest calls this once, before the first test opens a store.
    void initTestCase() { test::useFreshConfigHome(); }
    // Called before each test and again before each data row, so a row does not start from what
    // the previous row wrote. The first-run test depends on this.
    void init() { test::clearStore(); }

    void emptyStoreWritesAndShowsFirstRunValues();
    void storedValuesAreKeptAndShown();
    void sharpPlusOtherThanTrueOrFalse();
    void loadNeverAsks_data();
    void loadNeverAsks();
    void lineKindResetsWaitTimes_data();
    void lineKindResetsWaitTimes();
    void lineKindBrowsedWithTheKeyboard_data();
    void lineKindBrowsedWithTheKeyboard();
    void isdnEnabledOnlyOnToneLine();
    void keyFilters_data();
    void keyFilters();
    void textWithoutAKeyPress_data();
    void textWithoutAKeyPress();
    void waitTimeTakesTwoCharacters();
    void outsideNumberWrittenAsTyped();
    void clearButtonsWriteEmptyCommand_data();
    void clearButtonsWriteEmptyCommand();
    void portSelection();
    void portOutsideListSelectsNothing();
    void listPositionsAreRounded_data();
    void listPositionsAreRounded();
    void portDevicePerPort();
    void captionsFontsAndTabOrder();
    void fixedTextsAndPlaces_data();
    void fixedTextsAndPlaces();
    void enterPressesFocusedButtonAndBackWritesNothing();
    void escapeIsTheBackButton_data();
    void escapeIsTheBackButton();
};

// Loading from an empty store has two effects to check: the defaults are written back, and the
// same defaults appear in the controls. The store is read without any user action in between, so
// the load alone must have written them.
void TestForm4::emptyStoreWritesAndShowsFirstRunValues()
{
    Fixture f;
    f.open();

    // The port is stored as its number, counted from 1, while DialKind/Value is a list position
    // counted from 0. Hence "1" goes with COM1 and "0" with the first line kind.
    QCOMPARE(stored("PortNumber", "Value"), QStringLiteral("1"));
    QCOMPARE(stored("DialKind", "Value"), QStringLiteral("0"));
    QCOMPARE(stored("DialKind", "Name"), kTone);
    // An unwritten key would read as "Nothing", so this shows that the empty string was really
    // written.
    QCOMPARE(stored("OutSideNumber", "String"), QString(""));
    QCOMPARE(stored("SharpPlus", "Value"), QStringLiteral("False"));
    QCOMPARE(stored("AddATCommand", "AT0"), QString(""));
    QCOMPARE(stored("AddATCommand", "AT1"), QString(""));
    QCOMPARE(storedWaitTimes(), (QStringList{"15", "5", "4", "3", "3"}));

    QCOMPARE(f.combo("PortNumber")->currentText(), QStringLiteral("COM1"));
    QCOMPARE(f.combo("DialKind")->currentText(), kTone);
    QVERIFY(f.isdn()->isEnabled());
    QVERIFY(!f.isdn()->isChecked());
    QCOMPARE(f.box("OutSideCall")->text(), QString());
    QCOMPARE(f.box("AddAT[0]")->text(), QString());
    QCOMPARE(f.box("AddAT[1]")->text(), QString());
    QCOMPARE(f.waitTimesShown(), (QStringList{"15", "5", "4", "3", "3"}));
    QVERIFY(f.boxes.shown().isEmpty());
    // The cast is needed because QCOMPARE wants both sides to have the same type, and a bare -1 is
    // an int.
    QCOMPARE(f.state.DialogReady, qint16(-1));
}

// Values that are already there have to survive the load unchanged, including ones the boxes would
// refuse from the keyboard. The first-run values fill gaps only; they do not replace what the user
// has stored.
void TestForm4::storedValuesAreKeptAndShown()
{
    Fixture f;
    f.store.WriteSetting("PortNumber", "Value", "4");
    f.store.WriteSetting("DialKind", "Value", "2");
    f.store.WriteSetting("OutSideNumber", "String", "0,#*");
    f.store.WriteSetting("SharpPlus", "Value", "True");
    f.store.WriteSetting("AddATCommand", "AT0", "ATX3");
    f.store.WriteSetting("AddATCommand", "AT1", "&F");
    // Each entry tests a different kind of stored text: empty, ordinary, longer than the two
    // characters that can be typed, with a full stop, and a letter. None of them may be corrected
    // or replaced by a default.
    const QStringList waits{"", "7", "100", "2.5", "x"};
    for (int n = 1; n <= 5; ++n)
        f.store.WriteSetting("WaitTime", QStringLiteral("Value%1").arg(n), waits[n - 1]);
    f.open();

    QCOMPARE(stored("PortNumber", "Value"), QStringLiteral("4"));
    QCOMPARE(stored("DialKind", "Value"), QStringLiteral("2"));
    // The line-kind handler raised by the load writes the name as well.
    QCOMPARE(stored("DialKind", "Name"), kCard);
    QCOMPARE(stored("OutSideNumber", "String"), QStringLiteral("0,#*"));
    QCOMPARE(stored("SharpPlus", "Value"), QStringLiteral("True"));
    // A leading "AT" is kept as typed.
    QCOMPARE(stored("AddATCommand", "AT0"), QStringLiteral("ATX3"));
    QCOMPARE(stored("AddATCommand", "AT1"), QStringLiteral("&F"));
    // An empty or over-long stored wait time stays as it is.
    QCOMPARE(storedWaitTimes(), waits);

    QCOMPARE(f.combo("PortNumber")->currentText(), QStringLiteral("COM4"));
    QCOMPARE(f.combo("DialKind")->currentText(), kCard);
    // The tick comes from SharpPlus and the enabled state from the line kind, independently of
    // each other. With "True" stored and line kind 2, the box is ticked but greyed out.
    QVERIFY(f.isdn()->isChecked());
    QVERIFY(!f.isdn()->isEnabled());
    QCOMPARE(f.box("OutSideCall")->text(), QStringLiteral("0,#*"));
    QCOMPARE(f.box("AddAT[0]")->text(), QStringLiteral("ATX3"));
    QCOMPARE(f.waitTimesShown(), waits);
    QVERIFY(f.boxes.shown().isEmpty());
}

// Only the text "True" is known to tick the box; "1" leaves it unticked. The stored "1" must also
// stay, so showing the box unticked may not write "False" back.
void TestForm4::sharpPlusOtherThanTrueOrFalse()
{
    Fixture f;
    f.store.WriteSetting("SharpPlus", "Value", "1");
    f.open();
    QVERIFY(!f.isdn()->isChecked());
    QCOMPARE(stored("SharpPlus", "Value"), QStringLiteral("1"));
}

void TestForm4::loadNeverAsks_data()
{
    QTest::addColumn<QString>("lineKind");
    QTest::addColumn<QString>("name");
    QTest::newRow("tone") << "0" << kTone;
    QTest::newRow("pulse") << "1" << kPulse;
    QTest::newRow("adapter") << "3" << kAdapter;
    QTest::newRow("no voice") << "5" << kNoVoice;
    // Rounds to position 4, so the load has to cope with a value that is not the plain text of a
    // list position and still stay quiet.
    QTest::newRow("with decimals") << "4.4" << kVoice;
}

// Selecting the stored line kind raises the same change handler that asks the user about the wait
// times, so the load has to keep it from asking. The name is still written during the load, which
// shows that the handler did run.
void TestForm4::loadNeverAsks()
{
    QFETCH(QString, lineKind);
    QFETCH(QString, name);
    Fixture f;
    f.store.WriteSetting("DialKind", "Value", lineKind);
    // A dialog before this one left the flag set.
    f.state.DialogReady = -1;
    // Built directly instead of through open(), which would set the flag to 0 first and hide
    // whether the constructor does so itself.
    f.dialog = std::make_unique<Form4>(f.state, f.store, f.boxes);
    QVERIFY(f.boxes.shown().isEmpty());
    QCOMPARE(f.combo("DialKind")->currentText(), name);
    QCOMPARE(stored("DialKind", "Name"), name);
    QCOMPARE(f.state.DialogReady, qint16(0));
    f.dialog->show();
    // Checked right after show() with no event loop turn between, so the flag has to change within
    // the call.
    QCOMPARE(f.state.DialogReady, qint16(-1));
    QVERIFY(f.boxes.shown().isEmpty());
}

// Each row moves the list from one kind to another and names the answer to the question. Yes
// expects the default times of the new kind, No expects the typed times untouched. In every row
// the two kinds differ, since an unchanged index would raise no question.
void TestForm4::lineKindResetsWaitTimes_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<qint16>("answer");
    QTest::addColumn<QStringList>("waits");

    // Has to stay equal to the list of the same name in lineKindResetsWaitTimes(), which stores it
    // before opening. The rows answered with No expect exactly these values back.
    const QStringList typed{"30", "9", "8", "7", "6"};
    // Defaults for the two phone lines, kinds 0 and 1; the next list holds those for kinds 2 to 5.
    // The two differ in all five places, so a mix-up cannot pass unnoticed.
    const QStringList phone{"15", "5", "4", "3", "3"};
    const QStringList data{"20", "10", "6", "5", "5"};
    QTest::newRow("pulse, yes") << 0 << 1 << kAnswerYes << phone;
    QTest::newRow("pulse, no") << 0 << 1 << kAnswerNo << typed;
    QTest::newRow("card, yes") << 0 << 2 << kAnswerYes << data;
    QTest::newRow("adapter, yes") << 0 << 3 << kAnswerYes << data;
    QTest::newRow("adapter, no") << 0 << 3 << kAnswerNo << typed;
    QTest::newRow("voice, yes") << 0 << 4 << kAnswerYes << data;
    QTest::newRow("no voice, yes") << 0 << 5 << kAnswerYes << data;
    QTest::newRow("no voice, no") << 0 << 5 << kAnswerNo << typed;
    QTest::newRow("back to tone, yes") << 5 << 0 << kAnswerYes << phone;
}

// Example, row "card, yes": 30, 9, 8, 7, 6 are stored, the list goes from 0 to 2, the question is
// answered Yes, and both screen and store must then show 20, 10, 6, 5, 5. With No the line kind
// still changes; only the times stay.
void TestForm4::lineKindResetsWaitTimes()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(qint16, answer);
    QFETCH(QStringList, waits);
    Fixture f;
    f.store.WriteSetting("DialKind", "Value", QString::number(from));
    const QStringList typed{"30", "9", "8", "7", "6"};
    for (int n = 1; n <= 5; ++n)
        f.store.WriteSetting("WaitTime", QStringLiteral("Value%1").arg(n), typed[n - 1]);
    f.open();
    // Loading a kind other than 0 also changes the list, so any box raised by the load has to be
    // ruled out before the boxes of the user's choice are counted.
    QVERIFY(f.boxes.shown().isEmpty());

    // The question is asked while the index is being set, so its answer has to be waiting
    // beforehand.
    f.boxes.queueAnswer(answer);
    f.choose(f.combo("DialKind"), to);

    const QString name = f.combo("DialKind")->itemText(to);
    QCOMPARE(stored("DialKind", "Value"), QString::number(to));
    QCOMPARE(stored("DialKind", "Name"), name);
    // Checked before first() is used, because reading the first element of an empty list is not
    // allowed in Qt.
    QVERIFY(!f.boxes.shown().isEmpty());
    const auto& question = f.boxes.shown().first();
    QCOMPARE(question.title, name);
    QCOMPARE(question.text, kResetQuestion);
    QCOMPARE(question.icon, BoxIcon::Question);
    QCOMPARE(question.buttons, BoxButtons::YesNo);
    if (answer == kAnswerYes) {
        QCOMPARE(f.boxes.shown().size(), 2);
        const auto& done = f.boxes.shown().at(1);
        QCOMPARE(done.title, QStringLiteral("完了"));
        QCOMPARE(done.text, kResetDone);
        QCOMPARE(done.icon, BoxIcon::None);
        QCOMPARE(done.buttons, BoxButtons::Ok);
        // The answer to the second box overwrites the Yes of the first, so the shared state ends
        // with Ok. After No there is no second box and the No remains.
        QCOMPARE(f.state.BoxAnswer, kAnswerOk);
    } else {
        QCOMPARE(f.boxes.shown().size(), 1);
        QCOMPARE(f.state.BoxAnswer, kAnswerNo);
    }
    QCOMPARE(f.waitTimesShown(), waits);
    QCOMPARE(storedWaitTimes(), waits);
}

// All rows start at line kind 0, the first-run value. Three times Down therefore ends at 3 and End
// at 5, while Down and then Up returns to the start, where there is nothing to ask.
void TestForm4::lineKindBrowsedWithTheKeyboard_data()
{
    QTest::addColumn<QList<int>>("browse"); // keys on the closed list
    // The word selects a branch in the test. A text other than the four key names is read as a
    // click, with the item's position after the space: "click 4" picks position 4.
    QTest::addColumn<QString>("settle");    // how the user settles
    QTest::addColumn<int>("askedFor");      // the line kind asked about, -1 for none

    const QList<int> none;
    const int down = Qt::Key_Down;
    // clang-format off
    QTest::newRow("three down, Tab")        << QList<int>{down, down, down} << "Tab"         << 3;
    QTest::newRow("down, Enter")            << QList<int>{down}             << "Enter"       << 1;
    QTest::newRow("two down, Shift+Tab")    << QList<int>{down, down}       << "Backtab"     << 2;
    QTest::newRow("End, list closed")       << QList<int>{int(Qt::Key_End)} << "list closed" << 5;
    QTest::newRow("down and up again, Tab") << QList<int>{down, int(Qt::Key_Up)} << "Tab"   << -1;
    // Picked from the open list: asked at once, for the item picked.
    QTest::newRow("down, then a click")     << QList<int>{down}             << "click 4"     << 4;
    QTest::newRow("a click")                << none                         << "click 2"     << 2;
    // clang-format on
}

// Keys on a closed list change the selection with each press, so asking at each step would
// interrupt the browsing. The test expects writes for every step, but one question at the end,
// when the user leaves the list, presses Enter or closes the popup.
void TestForm4::lineKindBrowsedWithTheKeyboard()
{
    QFETCH(QList<int>, browse);
    QFETCH(QString, settle);
    QFETCH(int, askedFor);
    Fixture f;
    const QStringList typed{"30", "9", "8", "7", "6"};
    for (int n = 1; n <= 5; ++n)
        f.store.WriteSetting("WaitTime", QStringLiteral("Value%1").arg(n), typed[n - 1]);
    f.open();
    // A widget only has the focus while its window is active, so without this wait the focus
    // checks below could fail for reasons outside the dialog.
    QVERIFY(QTest::qWaitForWindowActive(f.dialog.get()));
    QComboBox* list = f.combo("DialKind");
    list->setFocus();
    QVERIFY(list->hasFocus());

    // Every item browsed to is written at once, without a question.
    for (int key : browse) {
        QTest::keyClick(list, Qt::Key(key));
        const int k = list->currentIndex();
        QCOMPARE(stored("DialKind", "Value"), QString::number(k));
        QCOMPARE(stored("DialKind", "Name"), list->itemText(k));
        QCOMPARE(f.isdn()->isEnabled(), k == 0);
        QVERIFY(f.boxes.shown().isEmpty());
    }

    // Queued for all rows, also for the one that expects no question; there it simply goes unused.
    f.boxes.queueAnswer(kAnswerYes);
    if (settle == QLatin1String("Tab") || settle == QLatin1String("Backtab")) {
        QTest::keyClick(list, settle == QLatin1String("Tab") ? Qt::Key_Tab : Qt::Key_Backtab);
        QVERIFY(!list->hasFocus());
    } else if (settle == QLatin1String("Enter")) {
        QTest::keyClick(list, Qt::Key_Return);
        // Enter settles the line kind here and must not also press a button and close the dialog.
        QVERIFY(f.dialog->isVisible());
    } else if (settle == QLatin1String("list closed")) {
        // F4 opens the popup of a combo box. Escape then goes to the popup's view, so it closes
        // the list and not the dialog.
        QTest::keyClick(list, Qt::Key_F4);
        QTRY_VERIFY(list->view()->isVisible());
        QTest::keyClick(list->view(), Qt::Key_Escape);
        QTRY_VERIFY(!list->view()->isVisible());
    } else {
        const int item = settle.section(u' ', 1).toInt();
        list->showPopup();
        QTRY_VERIFY(list->view()->isVisible());
        const QRect rect = list->view()->visualRect(list->model()->index(item, 0));
        // An item view receives its mouse events on the viewport, and visualRect() is given in the
        // viewport's coordinates, so the click goes there and not to the view itself.
        QTest::mouseClick(list->view()->viewport(), Qt::LeftButton, {}, rect.center());
        QCOMPARE(list->currentIndex(), item);
    }
    // Settling after the list closed runs once the event loop has turned.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();

    // Kinds 0 and 1 have the phone defaults, 2 to 5 the data ones. The value -1 also lands in the
    // first group, but that row returns before the list is used.
    const QStringList defaults = askedFor <= 1 ? QStringList{"15", "5", "4", "3", "3"}
                                               : QStringList{"20", "10", "6", "5", "5"};
    // Ending on the kind the user started from counts as no change, although the kinds passed on
    // the way were written.
    if (askedFor < 0) {
        QVERIFY(f.boxes.shown().isEmpty());
        QCOMPARE(storedWaitTimes(), typed);
        return;
    }
    QCOMPARE(list->currentIndex(), askedFor);
    QCOMPARE(f.boxes.shown().size(), 2); // the question and its 完了, once
    QCOMPARE(f.boxes.shown().first().title, list->itemText(askedFor));
    QCOMPARE(f.boxes.shown().first().text, kResetQuestion);
    QCOMPARE(storedWaitTimes(), defaults);
}

// Moving away from the tone line must grey the box out without clearing it or touching SharpPlus,
// so that the user's choice is back when the tone line is chosen again.
void TestForm4::isdnEnabledOnlyOnToneLine()
{
    Fixture f;
    f.store.WriteSetting("SharpPlus", "Value", "True");
    f.open();
    QComboBox* dialKind = f.combo("DialKind");
    QVERIFY(f.isdn()->isEnabled());
    for (int k = 1; k <= 5; ++k) {
        // Each change of line kind asks its own question, so each needs its own answer. No is used
        // to leave the wait times out of the matter.
        f.boxes.queueAnswer(kAnswerNo);
        f.choose(dialKind, k);
        QVERIFY2(!f.isdn()->isEnabled(), qPrintable(dialKind->currentText()));
        QVERIFY(f.isdn()->isChecked());
        QCOMPARE(stored("SharpPlus", "Value"), QStringLiteral("True"));
    }
    f.boxes.queueAnswer(kAnswerNo);
    f.choose(dialKind, 0);
    QVERIFY(f.isdn()->isEnabled());
    QVERIFY(f.isdn()->isChecked());

    // Aimed at the tick square near the left edge. A check box reacts only on its square and its
    // text, so the default click in the middle of the widget could miss when the box is wider than
    // its text.
    QTest::mouseClick(f.isdn(), Qt::LeftButton, {}, QPoint(6, f.isdn()->height() / 2));
    QVERIFY(!f.isdn()->isChecked());
    QCOMPARE(stored("SharpPlus", "Value"), QStringLiteral("False"));
    QTest::mouseClick(f.isdn(), Qt::LeftButton, {}, QPoint(6, f.isdn()->height() / 2));
    QCOMPARE(stored("SharpPlus", "Value"), QStringLiteral("True"));
}

// The columns are the box, its text before the key, the key, the text after it, and whether it
// beeps. A refused key leaves the text alone and beeps once. The outside number takes digits,
// comma, # and *; the wait times take digits only. Return is refused with a beep in both, yet
// passes silently in the command boxes.
void TestForm4::keyFilters_data()
{
    QTest::addColumn<QString>("boxName");
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("after");
    QTest::addColumn<bool>("beeps");

    const QString prefix = QStringLiteral("OutSideCall");
    // clang-format off
    QTest::newRow("prefix digit")      << prefix     << "0"   << int(Qt::Key_9)          << "09"   << false;
    QTest::newRow("prefix comma")      << prefix     << "0"   << int(Qt::Key_Comma)      << "0,"   << false;
    QTest::newRow("prefix #")          << prefix     << "0"   << int(Qt::Key_NumberSign) << "0#"   << false;
    QTest::newRow("prefix *")          << prefix     << "0"   << int(Qt::Key_Asterisk)   << "0*"   << false;
    QTest::newRow("prefix backspace")  << prefix     << "0,"  << int(Qt::Key_Backspace)  << "0"    << false;
    QTest::newRow("prefix letter")     << prefix     << "0"   << int(Qt::Key_A)          << "0"    << true;
    QTest::newRow("prefix full stop")  << prefix     << "0"   << int(Qt::Key_Period)     << "0"    << true;
    QTest::newRow("prefix minus")      << prefix     << "0"   << int(Qt::Key_Minus)      << "0"    << true;
    QTest::newRow("prefix space")      << prefix     << "0"   << int(Qt::Key_Space)      << "0"    << true;
    QTest::newRow("prefix return")     << prefix     << "0"   << int(Qt::Key_Return)     << "0"    << true;
    // Keys that type nothing are not the filter's business.
    QTest::newRow("prefix delete")     << prefix     << "0"   << int(Qt::Key_Delete)     << "0"    << false;

    const QString wait = QStringLiteral("Section[3]");
    QTest::newRow("wait digit")        << wait       << ""    << int(Qt::Key_7)          << "7"    << false;
    QTest::newRow("wait second digit") << wait       << "1"   << int(Qt::Key_0)          << "10"   << false;
    QTest::newRow("wait backspace")    << wait       << "12"  << int(Qt::Key_Backspace)  << "1"    << false;
    QTest::newRow("wait letter")       << wait       << "1"   << int(Qt::Key_A)          << "1"    << true;
    QTest::newRow("wait full stop")    << wait       << "1"   << int(Qt::Key_Period)     << "1"    << true;
    QTest::newRow("wait comma")        << wait       << "1"   << int(Qt::Key_Comma)      << "1"    << true;
    QTest::newRow("wait #")            << wait       << "1"   << int(Qt::Key_NumberSign) << "1"    << true;
    QTest::newRow("wait *")            << wait       << "1"   << int(Qt::Key_Asterisk)   << "1"    << true;
    QTest::newRow("wait return")       << wait       << "1"   << int(Qt::Key_Return)     << "1"    << true;

    // The commands have no filter.
    QTest::newRow("command letter")    << "AddAT[0]" << "X"   << int(Qt::Key_A)          << "Xa"   << false;
    QTest::newRow("command return")    << "AddAT[0]" << "X"   << int(Qt::Key_Return)     << "X"    << false;
    QTest::newRow("command full stop") << "AddAT[1]" << "S7=" << int(Qt::Key_Period)     << "S7=." << false;
    // clang-format on
}

void TestForm4::keyFilters()
{
    QFETCH(QString, boxName);
    QFETCH(QString, before);
    QFETCH(int, key);
    QFETCH(QString, after);
    QFETCH(bool, beeps);
    Fixture f;
    f.open();
    QLineEdit* box = f.box(boxName.toLatin1());
    // Set from code, not by keys. Any beep this might cause is discarded by the reset below, so
    // only the key under test is counted.
    box->setText(before);
    box->setFocus();
    // Puts the cursor at the end with nothing selected. With the text selected, a typed key would
    // replace it instead of being added.
    box->end(false);
    f.beeps = 0;

    QTest::keyClick(box, Qt::Key(key));

    QCOMPARE(box->text(), after);
    QCOMPARE(f.beeps, beeps ? 1 : 0);
    QVERIFY(f.dialog->isVisible()); // Return does not close it
}

// Text can also arrive by paste, menu or drop, past the key filter. It is taken whole or not at
// all: "1\r2" adds not even the 1, and beeps once, not once per character. Wrong characters beep;
// text that is merely too long for a wait time is refused without a beep.
void TestForm4::textWithoutAKeyPress_data()
{
    QTest::addColumn<QString>("boxName");
    QTest::addColumn<QString>("key"); // section/key of the box's setting
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("beeps");

    const QString prefix = QStringLiteral("OutSideCall");
    const QString prefixKey = QStringLiteral("OutSideNumber/String");
    const QString wait = QStringLiteral("Section[2]");
    const QString waitKey = QStringLiteral("WaitTime/Value2");
    const QString command = QStringLiteral("AddAT[0]");
    const QString commandKey = QStringLiteral("AddATCommand/AT0");

    // clang-format off
    QTest::newRow("prefix, Shift+Insert")            << prefix  << prefixKey  << "0"   << "Shift+Insert" << "12,#"      << "012,#"      << 0;
    QTest::newRow("prefix, Shift+Insert with CR")    << prefix  << prefixKey  << "0"   << "Shift+Insert" << "1\r2"     << "0"          << 1;
    QTest::newRow("prefix, menu with a command")     << prefix  << prefixKey  << "0"   << "menu"         << "0;ATZ"     << "0"          << 1;
    QTest::newRow("prefix, menu")                    << prefix  << prefixKey  << "0"   << "menu"         << "9"         << "09"         << 0;
    QTest::newRow("prefix, dropped full-width")      << prefix  << prefixKey  << "0"   << "drop"         << "０"        << "0"          << 1;
    QTest::newRow("prefix, dropped")                 << prefix  << prefixKey  << "0"   << "drop"         << "*9"        << "0*9"        << 0;
    QTest::newRow("wait, Shift+Insert")              << wait    << waitKey    << "1"   << "Shift+Insert" << "2"         << "12"         << 0;
    QTest::newRow("wait, menu with a letter")        << wait    << waitKey    << ""    << "menu"         << "1a"        << ""           << 1;
    QTest::newRow("wait, dropped three digits")      << wait    << waitKey    << ""    << "drop"         << "123"       << ""           << 0;
    // Pasting 3 would make "2.53", four characters, so it is refused for its length and silently.
    // The stored "2.5" stays although it is itself over the limit and holds a full stop.
    QTest::newRow("stored wait, pasted to 4")        << wait    << waitKey    << "2.5" << "Shift+Insert" << "3"         << "2.5"        << 0;
    // Shortening is allowed even when the rest still holds a character that cannot be typed, so a
    // user can delete an old value step by step.
    QTest::newRow("stored wait, shortened")          << wait    << waitKey    << "2.5" << "Backspace"    << ""          << "2."         << 0;
    QTest::newRow("stored wait, pasted bad")         << wait    << waitKey    << "2."  << "menu"         << "x"         << "2."         << 1;
    QTest::newRow("command, ASCII with ; taken")     << command << commandKey << "X"   << "Shift+Insert" << "3;&F ~"    << "X3;&F ~"    << 0;
    QTest::newRow("command, pasted CR refused")      << command << commandKey << "X"   << "Shift+Insert" << "3\rATZ"   << "X"          << 1;
    QTest::newRow("command, pasted é refused")       << command << commandKey << "X"   << "menu"         << "\u00e9"   << "X"          << 1;
    QTest::newRow("command, dropped 漢 refused")     << command << commandKey << "X"   << "drop"         << "漢"        << "X"          << 1;
    // The é could not be pasted here, but once stored it is loaded as it is and can be deleted.
    QTest::newRow("stored command é, shortened")     << command << commandKey << "X\u00e9" << "Backspace" << ""        << "X"          << 0;
    // clang-format on
}

// Brings the text into the box in the way the row names, then checks that box and store agree.
// After a refusal both must still hold the old text; after an accepted change both hold the new
// one.
void TestForm4::textWithoutAKeyPress()
{
    QFETCH(QString, boxName);
    QFETCH(QString, key);
    QFETCH(QString, before);
    QFETCH(QString, how);
    QFETCH(QString, text);
    QFETCH(QString, after);
    QFETCH(int, beeps);
    // Splits at the slash: "WaitTime/Value2" gives the section "WaitTime" and the key "Value2".
    const QString section = key.section(u'/', 0, 0);
    const QString name = key.section(u'/', 1);

    Fixture f;
    // Goes in through the store and not through setText(), so texts the box would not accept as
    // input, such as "2.5", arrive the way old settings do.
    f.store.WriteSetting(section, name, before);
    f.open();
    QLineEdit* box = f.box(boxName.toLatin1());
    QCOMPARE(box->text(), before);
    box->setFocus();
    box->end(false);
    f.beeps = 0;

    if (how == "Shift+Insert") {
        QGuiApplication::clipboard()->setText(text);
        QTest::keyClick(box, Qt::Key_Insert, Qt::ShiftModifier);
    } else if (how == "menu") {
        QGuiApplication::clipboard()->setText(text);
        // The caller owns the menu Qt creates here, hence the unique_ptr.
        std::unique_ptr<QMenu> menu(box->createStandardContextMenu());
        QAction* paste = nullptr;
        const QString shortcut = QKeySequence(QKeySequence::Paste).toString();
        for (QAction* action : menu->actions()) {
            // Found by the shortcut after the tab, because the word for pasting depends on the
            // language in use.
            if (action->text().endsWith(u'\t' + shortcut))
                paste = action;
        }
        QVERIFY(paste);
        paste->trigger();
    } else if (how == "drop") {
        // The events keep only a pointer to this object, so it has to outlive both of them.
        QMimeData data;
        data.setText(text);
        // The text is inserted where it is dropped. A point near the right edge lies behind the
        // short texts used here, so the drop adds to the end.
        const QPoint end(box->width() - 2, box->height() / 2);
        QDragEnterEvent enter(end, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(box, &enter);
        QDropEvent drop(end, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(box, &drop);
    } else {
        QTest::keyClick(box, Qt::Key_Backspace);
    }

    QCOMPARE(box->text(), after);
    QCOMPARE(f.beeps, beeps);
    QCOMPARE(stored(section, name), after);
}

// The third digit is dropped without a beep, because it is a valid character and only the length
// is wrong. Compare the letter in keyFilters_data(), which does beep.
void TestForm4::waitTimeTakesTwoCharacters()
{
    Fixture f;
    f.open();
    QLineEdit* wait = f.box("Section[1]");
    wait->clear();
    wait->setFocus();
    QTest::keyClicks(wait, "123");
    QCOMPARE(wait->text(), QStringLiteral("12"));
    QCOMPARE(stored("WaitTime", "Value1"), QStringLiteral("12"));
    QCOMPARE(f.beeps, 0);
    // Emptying the box writes the empty value at once.
    QTest::keyClick(wait, Qt::Key_Backspace);
    QTest::keyClick(wait, Qt::Key_Backspace);
    QCOMPARE(stored("WaitTime", "Value1"), QString(""));
}

// Reads the store after each single character, so it would notice if the number were written only
// on leaving the box or closing the dialog.
void TestForm4::outsideNumberWrittenAsTyped()
{
    Fixture f;
    f.open();
    QLineEdit* prefix = f.box("OutSideCall");
    prefix->setFocus();
    QStringList written;
    const QString typed = QStringLiteral("0,#*9");
    for (const QChar c : typed) {
        QTest::keyClicks(prefix, QString(c));
        written.append(stored("OutSideNumber", "String"));
    }
    QCOMPARE(written, (QStringList{"0", "0,", "0,#", "0,#*", "0,#*9"}));
    QCOMPARE(f.beeps, 0);
}

void TestForm4::clearButtonsWriteEmptyCommand_data()
{
    QTest::addColumn<int>("index");
    QTest::newRow("first") << 0;
    QTest::newRow("second") << 1;
}

// Both commands are filled so that a button wired to the wrong index is noticed: for index 0, AT0
// and its box must be empty while AT1 still reads "M0".
void TestForm4::clearButtonsWriteEmptyCommand()
{
    QFETCH(int, index);
    Fixture f;
    f.store.WriteSetting("AddATCommand", "AT0", "X3");
    f.store.WriteSetting("AddATCommand", "AT1", "M0");
    f.open();
    auto* clear = f.control<QPushButton>(QStringLiteral("Command2[%1]").arg(index).toLatin1());
    QTest::mouseClick(clear, Qt::LeftButton);

    const QString mine = QStringLiteral("AT%1").arg(index);
    const QString other = QStringLiteral("AT%1").arg(1 - index);
    QCOMPARE(stored("AddATCommand", mine), QString(""));
    QCOMPARE(f.box(QStringLiteral("AddAT[%1]").arg(index).toLatin1())->text(), QString());
    QCOMPARE(stored("AddATCommand", other),
             index == 0 ? QStringLiteral("M0") : QStringLiteral("X3"));
}

// The stored number and the list position differ by one: COM8 is at position 7 and is written as
// "8". The list cannot be edited, so a port outside COM1 to COM8 cannot be entered here.
void TestForm4::portSelection()
{
    Fixture f;
    f.store.WriteSetting("PortNumber", "Value", "3");
    f.open();
    QComboBox* port = f.combo("PortNumber");
    QCOMPARE(port->currentText(), QStringLiteral("COM3"));
    QCOMPARE(port->count(), 8);
    QVERIFY(!port->isEditable());
    f.choose(port, port->findText("COM8"));
    QCOMPARE(stored("PortNumber", "Value"), QStringLiteral("8"));
}

// A number outside the list leaves the list without a selection and stays in the store; it is
// neither clamped nor replaced by a default. 40000 is also more than a 16-bit signed number holds
// and would turn into -25536 if it were cut down to one.
void TestForm4::portOutsideListSelectsNothing()
{
    Fixture f;
    f.store.WriteSetting("PortNumber", "Value", "9");
    f.store.WriteSetting("DialKind", "Value", "40000");
    f.open();
    QCOMPARE(f.combo("PortNumber")->currentIndex(), -1);
    QCOMPARE(f.combo("DialKind")->currentIndex(), -1);
    QCOMPARE(stored("PortNumber", "Value"), QStringLiteral("9"));
    QCOMPARE(stored("DialKind", "Value"), QStringLiteral("40000"));
    // With no item selected there is no name to write, so the key is still missing.
    QCOMPARE(stored("DialKind", "Name"), QStringLiteral("Nothing"));
    // The device belongs to a port, so without a chosen port there is nothing to edit.
    QVERIFY(!f.combo("PortDevice")->isEnabled());
}

// The same text is used for both lists, which count differently: "2.5" rounds to 2, which is COM2
// among the ports but the third line kind, kCard. 2.5 and 3.5 together show the rule, as ordinary
// rounding up would give 3 and 4 instead of 2 and 4.
void TestForm4::listPositionsAreRounded_data()
{
    QTest::addColumn<QString>("value"); // stored as port and as line kind
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("lineKind");
    QTest::addColumn<QString>("lineKindName");

    // Halves go to the even neighbour.
    // clang-format off
    QTest::newRow("2.6") << "2.6" << "3" << "3" << kAdapter;
    QTest::newRow("2.5") << "2.5" << "2" << "2" << kCard;
    QTest::newRow("3.5") << "3.5" << "4" << "4" << kVoice;
    QTest::newRow("0.6") << "0.6" << "1" << "1" << kPulse;
    // clang-format on
}

void TestForm4::listPositionsAreRounded()
{
    QFETCH(QString, value);
    QFETCH(QString, port);
    QFETCH(QString, lineKind);
    QFETCH(QString, lineKindName);
    Fixture f;
    f.store.WriteSetting("PortNumber", "Value", value);
    f.store.WriteSetting("DialKind", "Value", value);
    f.open();

    QCOMPARE(f.combo("PortNumber")->currentText(), QStringLiteral("COM") + port);
    // A rounded value is also written back, unlike a number outside the list, which stays as
    // stored.
    QCOMPARE(stored("PortNumber", "Value"), port);
    QCOMPARE(f.combo("DialKind")->currentText(), lineKindName);
    QCOMPARE(stored("DialKind", "Value"), lineKind);
    QCOMPARE(stored("DialKind", "Name"), lineKindName);
}

// Each port has a device of its own under the key "COM" plus its number, and the box follows the
// selected port. The test switches between COM2 and COM5 to show that editing one leaves the other
// alone.
void TestForm4::portDevicePerPort()
{
    Fixture f;
    f.store.WriteSetting("PortNumber", "Value", "2");
    f.store.WriteSetting("PortDevice", "COM2", "/dev/ttyUSB0");
    f.open();
    QComboBox* port = f.combo("PortNumber");
    QComboBox* device = f.combo("PortDevice");
    QVERIFY(device->isEditable());
    QCOMPARE(device->currentText(), QStringLiteral("/dev/ttyUSB0"));

    // A port without a stored device shows the default and writes nothing.
    f.choose(port, 4);
    QCOMPARE(device->currentText(), defaultPortDevicePath(5));
    QCOMPARE(stored("PortDevice", "COM5"), QStringLiteral("Nothing"));

    // Selects the default path shown, so that the typed path replaces it instead of being added to
    // it.
    device->lineEdit()->selectAll();
    device->setFocus();
    QTest::keyClicks(device, "/tmp/modem");
    QCOMPARE(stored("PortDevice", "COM5"), QStringLiteral("/tmp/modem"));
    QCOMPARE(stored("PortDevice", "COM2"), QStringLiteral("/dev/ttyUSB0"));
    QCOMPARE(portDevicePath(f.store, 5), QStringLiteral("/tmp/modem"));

    f.choose(port, 1);
    QCOMPARE(device->currentText(), QStringLiteral("/dev/ttyUSB0"));
    f.choose(port, 4);
    QCOMPARE(device->currentText(), QStringLiteral("/tmp/modem"));

    // An emptied device is written empty and means the default again.
    device->clearEditText();
    QCOMPARE(stored("PortDevice", "COM5"), QString(""));
    QCOMPARE(portDevicePath(f.store, 5), defaultPortDevicePath(5));
    // Going to another port and back makes the box load COM5 again. The empty text stored for it
    // then has to appear as the default path.
    f.choose(port, 1);
    f.choose(port, 4);
    QCOMPARE(device->currentText(), defaultPortDevicePath(5));
}

void TestForm4::captionsFontsAndTabOrder()
{
    Fixture f;
    Form4& dialog = f.open();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("設定"));
    // Equal smallest and largest sizes mean that the window cannot be resized.
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
    QVERIFY(!(dialog.windowFlags() & Qt::WindowMinMaxButtonsHint));

    const QStringList order{"PortNumber",  "DialKind",   "OutSideCall", "ISDN",       "AddAT[0]",
                            "Command2[0]", "AddAT[1]",   "Command2[1]", "Section[1]", "Section[2]",
                            "Section[3]",  "Section[4]", "Section[5]",  "PortDevice", "Command1"};
    QWidget* widget = f.control<QWidget>("PortNumber");
    // An editable list and its line edit are one stop.
    const auto stop = [](QWidget* w) {
        return w->parentWidget()->objectName() == QLatin1String("PortDevice") ? w->parentWidget()
                                                                              : w;
    };
    for (qsizetype i = 1; i < order.size(); ++i) {
        QWidget* previous = widget;
        // Steps over what Tab would not stop at: widgets without focus, disabled ones, and the
        // inner half of the stop just left. The NoFocus test has to come first, because stop()
        // uses the parent without checking it and a top-level window in the chain has none.
        do
            widget = widget->nextInFocusChain();
        while (widget->focusPolicy() == Qt::NoFocus || !widget->isEnabled() ||
               stop(widget) == previous);
        widget = stop(widget);
        QCOMPARE(widget->objectName(), order[i]);
    }

    // The fixed-pitch Gothic ("ＭＳ ゴシック") and the proportional one
    // ("ＭＳ Ｐゴシック"), as the system has them.
    const QString gothic = gothicFont(12).family();
    const QString pGothic = pGothicFont(12).family();
    // If the system gave the same family for both, the font checks below could not tell a right
    // font from a wrong one.
    QVERIFY(gothic != pGothic);
    for (const char* name : {"OutSideCall", "AddAT[0]", "AddAT[1]", "Section[1]", "Section[5]"}) {
        QLineEdit* box = f.box(name);
        // No input method, so a conversion window cannot open while the user types into these
        // boxes.
        QVERIFY2(!box->testAttribute(Qt::WA_InputMethodEnabled), name);
        QCOMPARE(box->font().family(), gothic);
        QCOMPARE(box->font().pointSizeF(), 12.0);
    }
    QCOMPARE(f.combo("PortNumber")->font().family(), gothic);
    QCOMPARE(f.combo("DialKind")->font().family(), pGothic);
    QCOMPARE(f.combo("DialKind")->font().pointSizeF(), 12.0);
    // Controls without a font of their own keep the window's, and the
    // device list's line edit the list's, whatever the frames' look.
    QCOMPARE(f.isdn()->font().family(), pGothic);
    QCOMPARE(f.control<QWidget>("Label1")->font().family(), pGothic);
    QCOMPARE(f.combo("PortDevice")->lineEdit()->font().family(), gothic);
    QCOMPARE(f.combo("PortDevice")->lineEdit()->font().pointSizeF(), 12.0);
    QCOMPARE(f.control<QPushButton>("Command1")->text(), QStringLiteral("戻る(&B)"));
    QCOMPARE(f.control<QPushButton>("Command2[1]")->text(), QStringLiteral("クリア(&D)"));
    QCOMPARE(f.isdn()->text(), QStringLiteral(" ＃ を付加して発信"));
    // Every control lies inside the window, and the back button below all
    // of them.
    const auto* back = f.control<QWidget>("Command1");
    for (QWidget* child : dialog.findChildren<QWidget*>()) {
        // Popups of the lists are children too, but windows of their own, and have no place inside
        // the dialog. Hidden widgets are left out as well.
        if (!child->isWindow() && child->isVisible()) {
            const QRect inWindow(child->mapTo(&dialog, QPoint(0, 0)), child->size());
            QVERIFY2(dialog.rect().contains(inWindow), qPrintable(child->objectName()));
            // Only direct children are compared with the button, as the controls inside a frame go
            // with that frame. Both positions are in the dialog's coordinates.
            if (child != back && child->parentWidget() == &dialog)
                QVERIFY2(inWindow.bottom() < back->y(), qPrintable(child->objectName()));
        }
    }
}

// Positions are in twips, 1440 to the inch, which makes 15 to a pixel at 96 dpi, and are relative
// to the container. Frame1 with 120, 840, 1095, 735 is thus at 8, 56 and measures 73 by 49 pixels.
void TestForm4::fixedTextsAndPlaces_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("container"); // "Form4": the dialog itself
    QTest::addColumn<QString>("caption");   // null: a control without a caption of its own
    QTest::addColumn<QRect>("twips");       // left, top, width, height

    const auto row = [](const QString& control, const QString& container, const QString& caption,
                        QRect twips) {
        QTest::newRow(qPrintable(control)) << control << container << caption << twips;
    };
    // A null string, which the test takes as "do not check the caption". An empty but non-null one
    // would be compared.
    const QString none;
    // clang-format off
    row("Label3",      "Form4",  "設定値を変更すると，設定値情報が自動保存されます．",   {120, 120, 6135, 255});
    row("Label4",      "Form4",  "追加ATｺﾏﾝﾄﾞには， AT をつけないでください．",           {120, 360, 6135, 255});
    row("Frame1",      "Form4",  "通信ポート",                                         {120, 840, 1095, 735});
    row("PortNumber",  "Frame1", none,                                                 {120, 240, 855, 360});
    row("Frame3",      "Form4",  "回線種別",                                           {1320, 840, 4935, 735});
    row("DialKind",    "Frame3", none,                                                 {120, 240, 4695, 360});
    row("Frame5",      "Form4",  "外線発信番号",                                       {120, 1680, 2055, 735});
    row("OutSideCall", "Frame5", none,                                                 {120, 240, 1815, 375});
    row("Frame4",      "Form4",  "追加ATｺﾏﾝﾄﾞ１",                                      {2280, 1680, 3975, 735});
    row("AddAT[0]",    "Frame4", none,                                                 {120, 240, 2775, 375});
    row("Command2[0]", "Frame4", "クリア(&C)",                                         {3000, 240, 855, 375});
    row("Frame2",      "Form4",  "ISDN回線",                                           {120, 2520, 2055, 735});
    row("ISDN",        "Frame2", " ＃ を付加して発信",                                 {120, 240, 1815, 375});
    row("Frame6",      "Form4",  "追加ATｺﾏﾝﾄﾞ２",                                      {2280, 2520, 3975, 735});
    row("AddAT[1]",    "Frame6", none,                                                 {120, 240, 2775, 375});
    row("Command2[1]", "Frame6", "クリア(&D)",                                         {3000, 240, 855, 375});
    row("Frame7",      "Form4",  "待ち時間",                                           {120, 3360, 6135, 1335});
    row("Label1",      "Frame7", "誤った時間を設定すると，ﾒｯｾｰｼﾞが正しく送れません．", {120, 240, 4695, 255});
    // The device row below the wait times, and the back button moved
    // below it.
    row("DeviceFrame", "Form4",       "通信ポートの装置",                          {120, 4800, 6135, 735});
    row("DevicePort",  "DeviceFrame", none,                                        {120, 300, 735, 255});
    row("PortDevice",  "DeviceFrame", none,                                        {840, 240, 5175, 360});
    row("Command1",    "Form4",       "戻る(&B)",                                  {2280, 5760, 1815, 375});
    // clang-format on

    const QStringList waitCaptions = {"待ち時間１", "待ち時間２", "待ち時間３", "待ち時間４",
                                      "待ち時間５"};
    for (int i = 0; i < 5; ++i) {
        const QString frame = QStringLiteral("Frame8[%1]").arg(i);
        // The five frames are 1200 twips apart: the last starts at 120 + 4800 = 4920 and ends at
        // 6015, inside the 6135 of Frame7. Frames and second labels count from 0, the Section
        // boxes from 1.
        row(frame, "Frame7", waitCaptions[i], {120 + 1200 * i, 480, 1095, 735});
        row(QStringLiteral("Section[%1]").arg(i + 1), frame, none, {120, 240, 375, 375});
        row(QStringLiteral("Label2[%1]").arg(i), frame, "秒", {600, 360, 375, 255});
    }
}

void TestForm4::fixedTextsAndPlaces()
{
    QFETCH(QString, control);
    QFETCH(QString, container);
    QFETCH(QString, caption);
    QFETCH(QRect, twips);

    Fixture f;
    Form4& dialog = f.open();
    // The expected pixels are worked out for 96 dpi only, so on another screen the row is skipped
    // and does not fail.
    if (test::layoutDpi(dialog) != 96)
        QSKIP(qPrintable(
            QStringLiteral("the screen has %1 dpi, not 96").arg(test::layoutDpi(dialog))));
    // 6375 twips wide; 6255 high with the device row (5415 without it).
    QCOMPARE(dialog.size(), test::pixelsAt96Dpi(0, 0, 6375, 6255).size());
    const QWidget* widget = f.control<QWidget>(control.toLatin1().constData());
    // The position is relative to the parent, so the parent has to be the right one before the
    // numbers mean anything.
    QCOMPARE(widget->parentWidget()->objectName(), container);
    if (!caption.isNull())
        QCOMPARE(test::captionOf(widget), caption);
    QCOMPARE(widget->geometry(),
             test::pixelsAt96Dpi(twips.x(), twips.y(), twips.width(), twips.height()));
}

void TestForm4::enterPressesFocusedButtonAndBackWritesNothing()
{
    Fixture f;
    f.open();
    // Enter presses the button that has the focus, as a click does.
    auto* clear = f.control<QPushButton>("Command2[1]");
    clear->setFocus();
    // Gives the button something to clear; otherwise the empty text afterwards would prove
    // nothing.
    f.box("AddAT[1]")->setText("X");
    QTest::keyClick(clear, Qt::Key_Return);
    QCOMPARE(f.box("AddAT[1]")->text(), QString());
    // Takes the file's bytes after the clearing and before the back button. Comparing them whole
    // also notices a rewrite that adds a key or changes the order, which comparing single settings
    // would miss.
    const QByteArray before = [] {
        QFile file(test::storeFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    auto* back = f.control<QPushButton>("Command1");
    back->setFocus();
    QTest::keyClick(back, Qt::Key_Return);
    QVERIFY(!f.dialog->isVisible());
    QFile file(test::storeFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
}

void TestForm4::escapeIsTheBackButton_data()
{
    QTest::addColumn<QString>("focused");
    // The filtered boxes too: Esc is no typed character for them.
    for (const char* name : {"PortNumber", "DialKind", "OutSideCall", "ISDN", "AddAT[0]",
                             "Command2[0]", "Section[2]", "PortDevice", "Command1"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

// Escape has to close the dialog from whichever control has the focus, without a beep from the
// filtered boxes, a question from the line kind list, or a change to the file.
void TestForm4::escapeIsTheBackButton()
{
    QFETCH(QString, focused);
    Fixture f;
    f.open();
    QVERIFY(QTest::qWaitForWindowActive(f.dialog.get()));
    auto* control = f.control<QWidget>(focused.toLatin1().constData());
    control->setFocus();
    // For the device list the focus can be on its inner line edit, so the key is sent to the
    // widget that really has it, and the check accepts the control itself or a direct child.
    QWidget* target = QApplication::focusWidget();
    QVERIFY(target && (target == control || target->parentWidget() == control));
    const QByteArray before = [] {
        QFile file(test::storeFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    f.beeps = 0;

    QTest::keyClick(target, Qt::Key_Escape);

    QVERIFY(!f.dialog->isVisible());
    QCOMPARE(f.beeps, 0);
    QVERIFY(f.boxes.shown().isEmpty());
    QFile file(test::storeFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
}

// Provides main() with a QApplication. The moc file is included below because a class with
// Q_OBJECT defined in a source file needs its generated code compiled along with it.
QTEST_MAIN(TestForm4)
#include "tst_form4.moc"
