// SPDX-License-Identifier: GPL-3.0-or-later
#include "StoreChanges.h"
#include "app/Form1.h"
#include "call/CallSettings.h"
#include "call/SendRequest.h"
#include "settings/SettingsStore.h"
#include "state/SharedState.h"
#include "support/FixedLayout.h"
#include "support/RecordingBoxes.h"
#include "support/TestConfigHome.h"
#include "ui/Beep.h"
#include "ui/StatusBar.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTime>
#include <QTimer>
#include <memory>

using namespace kelvaro;
using Button = Form1::Command1Button;

namespace {

// U+3000, the ideographic space. It is the caption of palette buttons that have no character in
// the digit and letter sets, and it is also what such a button inserts into the message.
const QString kFullWidthSpace(QChar(0x3000));

QString repeated(const QString& text, int times)
{
    return text.repeated(times);
}

// Reads the store file as raw bytes, so two snapshots can be compared without knowing the file's
// format. A file that cannot be opened gives an empty array, which means that "no file before" and
// "no file after" count as equal.
QByteArray storeBytes()
{
    QFile file(test::storeFile());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A modal dialog that closes itself as soon as its event loop runs, so a
// test sees a real window of ours open and close.
void execSelfClosingDialog(QWidget& parent)
{
    // The dialog is a child of the form but lives on the stack. It is destroyed on return, well
    // before the parent, so the parent never tries to delete it.
    QDialog dialog(&parent);
    // The zero timer is queued before exec() but can fire only once the dialog's own event loop is
    // running. Calling accept() directly at this point would come before that loop and close
    // nothing.
    QTimer::singleShot(0, &dialog, &QDialog::accept);
    dialog.exec();
}

} // namespace

// Drives a real main window with simulated mouse, keyboard and input method events, and checks the
// widgets, the recorded boxes, the shared state and the store file. QtTest runs init() and
// cleanup() around each test function and around each row that a matching _data slot supplies.
// Tests build the window through showForm(), directly or by way of fillAndSend(). The exceptions
// are activationRunsOnlyWhenOurWindowBringsItBack(), which assembles it step by step, and
// tooLongMessageIsReportedBeforeTheSettings(), which needs no window.
class TestForm1 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void paletteInsertsAtTheCaret_data();
    void paletteInsertsAtTheCaret();
    void paletteBeepsAtTwenty_data();
    void paletteBeepsAtTwenty();
    void nineteenThenTwentyThenBeep();
    void bsRemovesTheLastCharacter_data();
    void bsRemovesTheLastCharacter();
    void clearEmptiesTheMessage();
    void paletteSets();
    void fixedTextsAndPlaces_data();
    void fixedTextsAndPlaces();
    void messageCentreList();

    void sendRefused_data();
    void sendRefused();
    void tooLongMessageIsReportedBeforeTheSettings();
    void sendAccepted_data();
    void sendAccepted();

    void destinationKeyFilter_data();
    void destinationKeyFilter();
    void destinationInputMethodFilter_data();
    void destinationInputMethodFilter();
    void pastedDestinationIsTakenAndRefusedAtSending();
    void destinationRefill_data();
    void destinationRefill();
    void typedNumberIsGoneAfterLeavingTheField();
    void typedNumberStaysWhenComingBackFromAnotherProgram();

    void storedCentreIsSelected_data();
    void storedCentreIsSelected();
    void chosenCentreComesBackOnAFreshWindow();

    void activationRunsOnlyWhenOurWindowBringsItBack();
    void exitEndsTheProgram();
    void tabOrder();
    void accessKeys();
    void idleClockWakesOnlyForANewMinute();

private:
    Form1& showForm();
    // Fills the window, presses 送信 and returns the store as it was just
    // before the press.
    QByteArray fillAndSend(const QStringList& changes, int centre, const QString& number,
                           const QString& text);
    // Looks a widget up by object name at any depth below the window. A wrong name and a wrong
    // widget type both yield null from findChild(), and qFatal() then stops the whole run with the
    // name instead of letting a test go on with a null pointer. It needs m_form to be set.
    template <typename T> T* child(const QString& name) const
    {
        T* widget = m_form->findChild<T*>(name);
        if (!widget)
            qFatal("no child %s", qPrintable(name));
        return widget;
    }
    QLineEdit* message() const { return child<QLineEdit>("Message"); }
    QComboBox* destination() const { return child<QComboBox>("SendDialNumber"); }
    QComboBox* position() const { return child<QComboBox>("Position"); }
    QPushButton* palette(int k) const { return child<QPushButton>(QString("Command[%1]").arg(k)); }
    // The enumerator's integer value becomes the index in the object name, so the values of
    // Command1Button have to agree with the indices the window gives its four command buttons.
    QPushButton* command1(Form1::Command1Button button) const
    {
        return child<QPushButton>(QString("Command1[%1]").arg(int(button)));
    }
    void selectInMessage(const QString& text, int start, int length);
    // The user goes to another program's window and comes back.
    bool visitAnotherWindow()
    {
        QWidget other;
        other.setWindowTitle(QStringLiteral("another program"));
        other.show();
        other.activateWindow();
        if (!QTest::qWaitForWindowActive(&other) || m_form->isActiveWindow())
            return false;
        m_form->activateWindow();
        return QTest::qWaitForWindowActive(m_form.get());
    }
    // On the round mark: beside a short caption is outside the button.
    void clickOption(int i) const
    {
        auto* option = child<QRadioButton>(QString("CharPalet[%1]").arg(i));
        // The click lands 8 pixels from the left edge at half height. The default position, the
        // centre of the widget, can lie to the right of a short caption, where a radio button does
        // not react.
        QTest::mouseClick(option, Qt::LeftButton, {}, QPoint(8, option->height() / 2));
    }

    std::unique_ptr<SettingsStore> m_store;
    // Shared by every window a single test builds: showForm() replaces the store object and the
    // form but leaves this alone. Only init() puts it back to its default.
    SharedState m_state;
    test::RecordingBoxes m_boxes;
    std::unique_ptr<Form1> m_form;
    // Handed to the form's constructor. Tests that replace an opener do so before the window is
    // built.
    Form1::Openers m_openers;
    int m_beeps = 0;
    int m_connectionShown = 0;
    // Recorded at the moment the opener is called. Looking at the window after the click would
    // show only that it is hidden by then, not that it was hidden first. It starts as false, so an
    // opener that is never called cannot satisfy the check.
    bool m_hiddenWhenConnectionShown = false;
};

void TestForm1::initTestCase()
{
    // Done once, before any test function creates a SettingsStore or touches the store file.
    test::useFreshConfigHome();
    // The handler stays installed for the whole run and counts into the member that init() sets
    // back to zero, so each test and each data row sees only its own beeps.
    setBeepHandler([this] { ++m_beeps; });
}

// Runs before every data row as well as before every plain test, so no row depends on what the one
// before it left in the store, the shared state or the counters.
void TestForm1::init()
{
    test::clearStore();
    m_state = SharedState{};
    m_boxes.clear();
    m_beeps = 0;
    m_connectionShown = 0;
    m_hiddenWhenConnectionShown = false;
    // Emptying all the openers matters as much as setting the one below. Some tests install
    // lambdas that capture their own local variables by reference, and those must not survive into
    // the next test.
    m_openers = {};
    m_openers.showConnectionWindow = [this](Form1& form) {
        ++m_connectionShown;
        m_hiddenWhenConnectionShown = !form.isVisible();
    };
}

// QtTest calls this even after a failed check has left the test function early. The window goes
// first because it was constructed with a reference to the store.
void TestForm1::cleanup()
{
    m_form.reset();
    m_store.reset();
}

// Presses Send with exactly the given input. The store changes come after showForm(), so the
// window starts and activates on an unchanged store and the press is what meets the altered
// settings. A centre of -1 selects no entry. setEditText() and setText() put text in directly
// without key events, so a number may contain characters the key filter would refuse.
QByteArray TestForm1::fillAndSend(const QStringList& changes, int centre, const QString& number,
                                  const QString& text)
{
    showForm();
    test::applyStoreChanges(changes);
    position()->setCurrentIndex(centre);
    destination()->setEditText(number);
    message()->setText(text);
    // Drops any box that came up while the window was starting, so the recorded boxes belong to
    // the press alone.
    m_boxes.clear();
    // The snapshot has to follow the choice of centre, because choosing one writes Center/Position
    // to the store. Taken earlier, it would blame that write on the Send button.
    const QByteArray before = storeBytes();
    QTest::mouseClick(command1(Button::Send), Qt::LeftButton);
    return before;
}

// Builds a fresh store object and a fresh window on the current store file, then waits until the
// window is active. A second call within one test therefore acts like a restart of the program. If
// the window never becomes active, the run is aborted, since the focus and activation checks would
// mean nothing.
Form1& TestForm1::showForm()
{
    // The old window must be gone before the next line replaces the store it was constructed with.
    m_form.reset();
    m_store = std::make_unique<SettingsStore>();
    m_form = std::make_unique<Form1>(m_state, *m_store, m_boxes, m_openers);
    m_form->show();
    if (!QTest::qWaitForWindowActive(m_form.get()))
        qFatal("main window not active");
    // Let the activation run.
    QCoreApplication::processEvents();
    return *m_form;
}

// The order matters: setText() drops any selection and leaves the caret at the end, so the caret
// or selection can be set only afterwards. With a selection, the caret ends up at start + length.
void TestForm1::selectInMessage(const QString& text, int start, int length)
{
    message()->setFocus();
    message()->setText(text);
    if (length > 0)
        message()->setSelection(start, length);
    else
        message()->setCursorPosition(start);
}

void TestForm1::paletteInsertsAtTheCaret_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    QTest::addColumn<QList<int>>("buttons");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("caret");

    // clang-format off
    QTest::newRow("empty message")                             << ""                 << 0 << 0  << QList<int>{0}       << "ア"           << 1;
    QTest::newRow("caret in the middle")                       << "アイウ"           << 1 << 0  << QList<int>{5}       << "アカイウ"     << 2;
    QTest::newRow("caret at the start")                        << "アイウ"           << 0 << 0  << QList<int>{49}      << "゜アイウ"     << 1;
    // Each click goes on where the previous one left the caret. Starting at 1 in アイウ, button 5
    // inserts カ and moves the caret to 2, then 6 and 7 add キ and ク, giving アカキクイウ with the caret
    // at 4.
    QTest::newRow("clicks go on at the caret")                 << "アイウ"           << 1 << 0  << QList<int>{5, 6, 7} << "アカキクイウ" << 4;
    // Positions 1 and 2 (イウ) are selected. Button 10 puts サ in their place, which leaves アサエ with
    // the caret behind the new character at 2.
    QTest::newRow("selection replaced")                        << "アイウエ"         << 1 << 2  << QList<int>{10}      << "アサエ"       << 2;
    QTest::newRow("whole text replaced")                       << "アイウ"           << 0 << 3  << QList<int>{25}      << "ハ"           << 1;
    // The text is 19 long, one below the limit, so the click is accepted and replaces the whole
    // selection. The row with everything selected in paletteBeepsAtTwenty_data() is the
    // counterpart at 20.
    QTest::newRow("selection replaced at 20 minus its length") << repeated("ア", 19) << 0 << 19 << QList<int>{1}       << "イ"           << 1;
    // clang-format on
}

void TestForm1::paletteInsertsAtTheCaret()
{
    QFETCH(QString, text);
    QFETCH(int, start);
    QFETCH(int, length);
    QFETCH(QList<int>, buttons);
    QFETCH(QString, expected);
    QFETCH(int, caret);

    showForm();
    selectInMessage(text, start, length);
    for (int k : buttons)
        QTest::mouseClick(palette(k), Qt::LeftButton);

    QCOMPARE(message()->text(), expected);
    QCOMPARE(message()->cursorPosition(), caret);
    QVERIFY(!message()->hasSelectedText());
    // The clicked button keeps the focus and the message field does not get it back. The insertion
    // must therefore work from the caret and selection the field still holds while it is
    // unfocused.
    QCOMPARE(QApplication::focusWidget(), palette(buttons.last()));
    QCOMPARE(m_beeps, 0);
}

// At 20 characters a palette click is refused, whatever is selected. The length that counts is
// that of the text before the click, not the length it would have after the replacement.
void TestForm1::paletteBeepsAtTwenty_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    // clang-format off
    QTest::newRow("caret")               << 5 << 0;
    QTest::newRow("selection")           << 2 << 3;
    // Replacing all 20 characters would leave only one, yet the click still beeps and changes
    // nothing.
    QTest::newRow("everything selected") << 0 << 20;
    // clang-format on
}

void TestForm1::paletteBeepsAtTwenty()
{
    QFETCH(int, start);
    QFETCH(int, length);
    showForm();
    // Five characters four times make exactly 20.
    const QString full = repeated("アイウエオ", 4);
    selectInMessage(full, start, length);
    QTest::mouseClick(palette(30), Qt::LeftButton);
    QCOMPARE(m_beeps, 1);
    QCOMPARE(message()->text(), full);
}

// Walks across the limit: the 20th character is accepted silently, while the 21st is dropped with
// one beep and the text stays as it was.
void TestForm1::nineteenThenTwentyThenBeep()
{
    showForm();
    selectInMessage(repeated("ア", 19), 19, 0);
    QTest::mouseClick(palette(1), Qt::LeftButton);
    QCOMPARE(message()->text(), repeated("ア", 19) + "イ");
    QCOMPARE(m_beeps, 0);
    QTest::mouseClick(palette(2), Qt::LeftButton);
    QCOMPARE(message()->text(), repeated("ア", 19) + "イ");
    QCOMPARE(m_beeps, 1);
}

// BS works on the end of the text and ignores the caret and the selection, unlike the Backspace
// key in a line edit.
void TestForm1::bsRemovesTheLastCharacter_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("expected");

    // clang-format off
    QTest::newRow("empty does nothing")     << ""         << 0 << 0 << "";
    QTest::newRow("one character")          << "ア"       << 0 << 0 << "";
    // With the caret behind ア a Backspace key would delete ア. BS removes エ instead.
    QTest::newRow("caret in the middle")    << "アイウエ" << 1 << 0 << "アイウ";
    // The two selected characters are not deleted. Only the final エ goes.
    QTest::newRow("selection at the start") << "アイウエ" << 0 << 2 << "アイウ";
    // clang-format on
}

void TestForm1::bsRemovesTheLastCharacter()
{
    QFETCH(QString, text);
    QFETCH(int, start);
    QFETCH(int, length);
    QFETCH(QString, expected);
    showForm();
    selectInMessage(text, start, length);
    QTest::mouseClick(child<QPushButton>("BS"), Qt::LeftButton);
    QCOMPARE(message()->text(), expected);
    // The caret moves to the end of the shortened text even if it stood elsewhere before.
    QCOMPARE(message()->cursorPosition(), int(expected.size()));

    // The next palette character goes to the end, where BS left the caret.
    QTest::mouseClick(palette(0), Qt::LeftButton);
    QCOMPARE(message()->text(), expected + "ア");
}

void TestForm1::clearEmptiesTheMessage()
{
    showForm();
    selectInMessage("アイウ", 1, 1);
    QTest::mouseClick(child<QPushButton>("Command2"), Qt::LeftButton);
    QCOMPARE(message()->text(), QString());
    QTest::mouseClick(palette(0), Qt::LeftButton);
    QCOMPARE(message()->text(), QStringLiteral("ア"));
}

// Switches through all three character sets and back, testing the first and last buttons of the
// two blocks, where an index slip would show.
void TestForm1::paletteSets()
{
    showForm();
    QCOMPARE(palette(5)->text(), QStringLiteral("カ"));
    QCOMPARE(palette(25)->text(), QStringLiteral("ハ"));

    clickOption(2);
    // The digits run from 1 to 9 with 0 last, so button 4 shows ５ and button 9 shows ０.
    QCOMPARE(palette(4)->text(), QStringLiteral("５"));
    QCOMPARE(palette(9)->text(), QStringLiteral("０"));
    for (int k : {10, 24, 25, 49})
        QCOMPARE(palette(k)->text(), kFullWidthSpace);
    // A blank button is not dead. Buttons 10 and 49 each insert U+3000 around the ０ from button 9,
    // giving a message of three characters.
    selectInMessage("", 0, 0);
    QTest::mouseClick(palette(10), Qt::LeftButton);
    QTest::mouseClick(palette(9), Qt::LeftButton);
    QTest::mouseClick(palette(49), Qt::LeftButton);
    QCOMPARE(message()->text(), kFullWidthSpace + "０" + kFullWidthSpace);

    clickOption(1);
    QCOMPARE(palette(0)->text(), QStringLiteral("Ａ"));
    // The letters run straight on from the left block to the right: button 24 ends the left one
    // with Ｙ and button 25 starts the right one with Ｚ.
    QCOMPARE(palette(24)->text(), QStringLiteral("Ｙ"));
    QCOMPARE(palette(25)->text(), QStringLiteral("Ｚ"));
    QCOMPARE(palette(49)->text(), kFullWidthSpace);

    clickOption(0);
    QCOMPARE(palette(10)->text(), QStringLiteral("サ"));
    QCOMPARE(palette(49)->text(), QStringLiteral("゜"));
}

// Positions are relative to the container, not to the window, because the check uses the geometry
// within the parent widget. A twip is 1/1440 inch, so at 96 dpi 15 twips make one pixel; a width
// of 2775, for example, is 185 pixels.
void TestForm1::fixedTextsAndPlaces_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("container"); // "Form1": the window itself
    QTest::addColumn<QString>("caption");   // null: a control without a caption of its own
    QTest::addColumn<QRect>("twips");       // left, top, width, height

    const auto row = [](const QString& control, const QString& container, const QString& caption,
                        QRect twips) {
        QTest::newRow(qPrintable(control)) << control << container << caption << twips;
    };
    // A null string, not just an empty one. fixedTextsAndPlaces() skips the caption check only
    // when isNull() holds.
    const QString none;
    // clang-format off
    row("Frame2",         "Form1",   "ﾒｯｾｰｼﾞｾﾝﾀｰ電話番号",                        {120, 120, 2775, 735});
    row("Position",       "Frame2",  none,                                        {120, 240, 2535, 360});
    row("Frame5",         "Form1",   "送信先電話番号",                            {3000, 120, 3015, 735});
    row("SendDialNumber", "Frame5",  none,                                        {120, 240, 2775, 360});
    row("Frame4",         "Form1",   "ショートメッセージ（全角で入力してください）", {120, 960, 6375, 3375});
    row("Frame11",        "Frame4",  "　”　は代替文字　＾　を使用してください．",  {120, 240, 6135, 735});
    row("Message",        "Frame11", none,                                        {120, 240, 4935, 375});
    row("Command2",       "Frame11", "クリア(&D)",                                {5160, 240, 855, 375});
    row("Frame6",         "Frame4",  "文字パレット",                              {120, 1080, 5895, 2175});
    row("CharPalet[0]",   "Frame6",  "カタカナ",                                  {120, 360, 1815, 255});
    row("CharPalet[1]",   "Frame6",  "英文字・記号",                              {120, 720, 1815, 255});
    row("CharPalet[2]",   "Frame6",  "数字",                                      {120, 1080, 1815, 255});
    row("BS",             "Frame6",  "ＢＳ",                                      {1080, 1680, 735, 375});
    row("Command1[0]",    "Form1",   "送信(&S)",                                  {360, 4560, 1455, 375});
    row("Command1[1]",    "Form1",   "設定(&C)",                                  {1920, 4560, 1455, 375});
    row("Command1[2]",    "Form1",   "終了(&E)",                                  {3480, 4560, 1455, 375});
    row("Command1[3]",    "Form1",   "ﾊﾞｰｼﾞｮﾝ情報(&E)",                           {5040, 4560, 1455, 375});
    row("SBar",           "Form1",   none,                                        {0, 5100, 6615, 255});
    // clang-format on

    // The palette: 5 rows of 10, a left block of buttons 0..24 and a right
    // block of 25..49, 375 twips square, the katakana set at start.
    const QString katakana = QStringLiteral("アイウエオカキクケコサシスセソタチツテトナニヌネノ"
                                            "ハヒフヘホマミムメモヤ（ユ）ヨラリルレロワヲン゛゜");
    // Neighbours are 360 twips apart but 375 wide, so they overlap by 15 twips, one pixel at 96
    // dpi. Between the fifth and sixth column the step is 480, which makes the gap between the
    // blocks.
    const int lefts[] = {2040, 2400, 2760, 3120, 3480, 3960, 4320, 4680, 5040, 5400};
    const int tops[] = {240, 600, 960, 1320, 1680};
    for (int k = 0; k < 50; ++k) {
        // Button 37 serves as an example: it is number 12 in the right block, so its column is 5 +
        // 12 % 5 = 7 and its row 12 / 5 = 2. That gives left 4680 and top 960, and the caption is
        // character 37 of the string, ユ.
        const int inBlock = k < 25 ? k : k - 25;
        const int column = (k < 25 ? 0 : 5) + inBlock % 5;
        row(QStringLiteral("Command[%1]").arg(k), "Frame6", katakana.mid(k, 1),
            {lefts[column], tops[inBlock / 5], 375, 375});
    }
}

void TestForm1::fixedTextsAndPlaces()
{
    QFETCH(QString, control);
    QFETCH(QString, container);
    QFETCH(QString, caption);
    QFETCH(QRect, twips);

    showForm();
    // The expected rectangles are in pixels for 96 dpi. On any other screen the numbers would
    // differ for a correct layout too, so the row is skipped rather than failed.
    if (test::layoutDpi(*m_form) != 96)
        QSKIP(qPrintable(
            QStringLiteral("the screen has %1 dpi, not 96").arg(test::layoutDpi(*m_form))));
    QCOMPARE(m_form->windowTitle(), QStringLiteral("Kelvaro"));
    QCOMPARE(m_form->size(), test::pixelsAt96Dpi(0, 0, 6615, 5355).size());
    const QWidget* widget = child<QWidget>(control);
    QCOMPARE(widget->parentWidget()->objectName(), container);
    if (!caption.isNull())
        QCOMPARE(test::captionOf(widget), caption);
    QCOMPARE(widget->geometry(),
             test::pixelsAt96Dpi(twips.x(), twips.y(), twips.width(), twips.height()));
}

void TestForm1::messageCentreList()
{
    // The nine centres, in this order: a list position is what the store
    // keeps. The gap inside two-character names is U+3000.
    const QStringList centres = {
        QStringLiteral("北海道(030-77-161)"),     QStringLiteral("東\u3000北(030-75-161)"),
        QStringLiteral("北\u3000陸(030-76-161)"), QStringLiteral("関\u3000西(030-70-161)"),
        QStringLiteral("中\u3000国(030-74-161)"), QStringLiteral("四\u3000国(030-78-161)"),
        QStringLiteral("九\u3000州(030-73-161)"), QStringLiteral("沖\u3000縄(030-79-161)"),
        QStringLiteral("携\u3000帯(161)")};
    showForm();
    QStringList shown;
    for (int i = 0; i < position()->count(); ++i)
        shown << position()->itemText(i);
    // Comparing the whole lists catches a missing, an extra and a moved entry alike. A moved entry
    // would make positions already stored point to another centre.
    QCOMPARE(shown, centres);
}

// The rows fix the order of the checks as well as their texts, since several rows break more than
// one rule and expect only the first complaint. The order is centre, number empty, number
// characters, message empty, message characters, port, line kind, waiting times. In the changes a
// leading minus removes a key, while key=value sets it.
void TestForm1::sendRefused_data()
{
    QTest::addColumn<int>("centre");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("changes");
    QTest::addColumn<QString>("box");

    // The box quotes the first unsuitable character, here い from アいウ, between full-width spaces.
    // Its lines are separated by carriage returns, not line feeds.
    const QString badCharacter =
        QStringLiteral("「　い　」はショートメッセージとして適切な文字ではありません．\r\r"
                       "・　文字はすべて全角文字で入力してください．\r"
                       "・　ひらがなは使えません．\r"
                       "・　英文字は大文字を使用してください．");
    const QString port = QStringLiteral("通信ポート番号の設定が不正です．");
    const QString lineKind = QStringLiteral("回線種別の設定が不正です．");
    const QString number = QStringLiteral("0312345678");

    // clang-format off
    QTest::newRow("no centre, everything empty")            << -1 << ""         << ""       << QStringList{"-PortNumber/Value"}                    << "接続先電話番号を指定してください．";
    QTest::newRow("empty number")                           << 0  << ""         << "アイ"   << QStringList{}                                       << "送信先電話番号を指定してください．";
    QTest::newRow("carriage return in number")              << 0  << "0312\r34" << "アイ"   << QStringList{}                                       << "送信先電話番号に使用できない文字が含まれています．";
    QTest::newRow("DEL in number, before the message")      << 0  << "03\x7f"   << ""       << QStringList{}                                       << "送信先電話番号に使用できない文字が含まれています．";
    // Spaces count as permitted characters here, although typing one into the field is refused by
    // the key filter. The check therefore moves on and complains about the message.
    QTest::newRow("number of spaces passes, empty message") << 0  << "   "      << ""       << QStringList{}                                       << "ショートメッセージを指定してください．";
    QTest::newRow("bad character before the settings")      << 0  << number     << "アいウ" << QStringList{"-PortNumber/Value"}                    << badCharacter;
    QTest::newRow("port 0")                                 << 0  << number     << "アイ"   << QStringList{"PortNumber/Value=0"}                   << port;
    // Port 9 is refused, whereas sendAccepted_data() has rows in which 8 and 10 pass. The rule is
    // therefore not a plain upper limit.
    QTest::newRow("port 9")                                 << 0  << number     << "アイ"   << QStringList{"PortNumber/Value=9"}                   << port;
    QTest::newRow("port empty")                             << 0  << number     << "アイ"   << QStringList{"PortNumber/Value="}                    << port;
    QTest::newRow("port missing before line kind")          << 0  << number     << "アイ"   << QStringList{"-PortNumber/Value", "-DialKind/Value"} << port;
    QTest::newRow("line kind missing")                      << 0  << number     << "アイ"   << QStringList{"-DialKind/Value"}                      << lineKind;
    QTest::newRow("line kind empty")                        << 0  << number     << "アイ"   << QStringList{"DialKind/Value="}                      << lineKind;
    // Two values are missing, but only the lower number is reported: the check stops at the first
    // bad waiting time.
    QTest::newRow("wait 4 and 5 missing")                   << 8  << number     << "アイ"   << QStringList{"-WaitTime/Value4", "-WaitTime/Value5"} << "待ち時間 4 の値が不正です．";
    QTest::newRow("wait 1 empty")                           << 0  << number     << "アイ"   << QStringList{"WaitTime/Value1="}                     << "待ち時間 1 の値が不正です．";
    // The stored word Nothing counts as no value, just like a missing or an empty one.
    QTest::newRow("wait 3 holds Nothing")                   << 0  << number     << "アイ"   << QStringList{"WaitTime/Value3=Nothing"}              << "待ち時間 3 の値が不正です．";
    // clang-format on
}

// A refused press must leave no trace apart from one box: the window stays open with its input
// intact, the connection window is not opened, the store file keeps its bytes, and neither number
// reaches the shared state.
void TestForm1::sendRefused()
{
    QFETCH(int, centre);
    QFETCH(QString, number);
    QFETCH(QString, text);
    QFETCH(QStringList, changes);
    QFETCH(QString, box);

    const QByteArray before = fillAndSend(changes, centre, number, text);

    QCOMPARE(m_boxes.texts(), QStringList{box});
    QCOMPARE(m_boxes.shown()[0].title, QStringLiteral("エラー"));
    QCOMPARE(m_boxes.shown()[0].icon, BoxIcon::Exclamation);
    QCOMPARE(m_boxes.shown()[0].buttons, BoxButtons::Ok);
    QCOMPARE(m_state.BoxAnswer, kAnswerOk);
    QVERIFY(m_form->isVisible());
    QCOMPARE(m_connectionShown, 0);
    QCOMPARE(storeBytes(), before);
    QVERIFY(m_state.DestinationNumber.isEmpty());
    QVERIFY(m_state.CenterDialNumber.isEmpty());
    QCOMPARE(destination()->currentText(), number);
    QCOMPARE(message()->text(), text);
}

void TestForm1::tooLongMessageIsReportedBeforeTheSettings()
{
    // The message box holds at most 20 characters, so this only reaches
    // the check from the request itself.
    const CallSettings nothingStored;
    SendRequest request(nothingStored, m_state, m_boxes);
    SendRequest::Input input;
    input.centreIndex = 0;
    input.centreEntry = QStringLiteral("北海道(030-77-161)");
    input.destinationNumber = QStringLiteral("0312");
    // One character more than the 20 allowed.
    input.messageText = repeated("ア", 21);
    QVERIFY(!request.run(input));
    QCOMPARE(m_boxes.texts(), QStringList{"文字数が２０文字をオーバーしています．"});
    // The caller learns which group of checks failed, and isSettingRefusal() must not count a
    // message fault among the settings.
    QCOMPARE(request.refusal(), SendRequest::Refusal::Message);
    QVERIFY(!SendRequest::isSettingRefusal(request.refusal()));
}

// The centre number handed on is the part between the parentheses of the chosen entry:
// 北海道(030-77-161) yields 030-77-161 and the last entry, 携帯, yields 161.
void TestForm1::sendAccepted_data()
{
    QTest::addColumn<int>("centre");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("changes");
    QTest::addColumn<QString>("centreNumber");

    // clang-format off
    QTest::newRow("first centre, port 10 passes")           << 0 << "090-1234-5678" << "アイ１"           << QStringList{"PortNumber/Value=10"}                      << "030-77-161";
    // Brackets, the hyphen and even the outer spaces reach the shared state unchanged. Nothing is
    // trimmed or stripped at this stage.
    QTest::newRow("mobile centre, number kept as typed")    << 8 << " (03)[12]-34 " << "Ａ"               << QStringList{"DialKind/Value=5"}                         << "161";
    // Combines upper values that must still pass: a message of exactly 20 characters, port 8 and a
    // waiting time of 99.
    QTest::newRow("Okinawa, twenty characters, long waits") << 7 << "1"             << repeated("ア", 20) << QStringList{"WaitTime/Value1=99", "PortNumber/Value=8"} << "030-79-161";
    // clang-format on
}

// The accepted press shows no box, hides the window before the connection window is opened, opens
// that window exactly once and leaves its data in the shared state. It writes nothing to the
// store.
void TestForm1::sendAccepted()
{
    QFETCH(int, centre);
    QFETCH(QString, number);
    QFETCH(QString, text);
    QFETCH(QStringList, changes);
    QFETCH(QString, centreNumber);

    const QByteArray before = fillAndSend(changes, centre, number, text);

    QCOMPARE(m_boxes.texts(), QStringList{});
    QVERIFY(!m_form->isVisible());
    QCOMPARE(m_connectionShown, 1);
    QVERIFY(m_hiddenWhenConnectionShown);
    QCOMPARE(m_state.CenterDialNumber, centreNumber);
    QCOMPARE(m_state.DestinationNumber, number);
    QCOMPARE(m_state.MessageText, text);
    QCOMPARE(m_state.MessageCheckResult, QStringLiteral("Nothing"));
    QCOMPARE(storeBytes(), before);
}

// The field takes digits, hyphen, round and square brackets, and Backspace. The other keys listed
// here leave the text alone and cost one beep, including Enter, Escape and the Ctrl shortcuts,
// which arrive as control characters.
void TestForm1::destinationKeyFilter_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected"); // after "12" was typed
    QTest::addColumn<int>("beeps");

    const int none = Qt::NoModifier;
    const int ctrl = Qt::ControlModifier;
    // clang-format off
    QTest::newRow("digit 0")             << int(Qt::Key_0)            << none << "0"    << "120" << 0;
    QTest::newRow("digit 9")             << int(Qt::Key_9)            << none << "9"    << "129" << 0;
    QTest::newRow("hyphen")              << int(Qt::Key_Minus)        << none << "-"    << "12-" << 0;
    QTest::newRow("(")                   << int(Qt::Key_ParenLeft)    << none << "("    << "12(" << 0;
    QTest::newRow(")")                   << int(Qt::Key_ParenRight)   << none << ")"    << "12)" << 0;
    QTest::newRow("[")                   << int(Qt::Key_BracketLeft)  << none << "["    << "12[" << 0;
    QTest::newRow("]")                   << int(Qt::Key_BracketRight) << none << "]"    << "12]" << 0;
    QTest::newRow("back space")          << int(Qt::Key_Backspace)    << none << "\b"   << "1"   << 0;
    QTest::newRow("full stop")           << int(Qt::Key_Period)       << none << "."    << "12"  << 1;
    QTest::newRow("#")                   << int(Qt::Key_NumberSign)   << none << "#"    << "12"  << 1;
    QTest::newRow("*")                   << int(Qt::Key_Asterisk)     << none << "*"    << "12"  << 1;
    QTest::newRow(",")                   << int(Qt::Key_Comma)        << none << ","    << "12"  << 1;
    QTest::newRow("space")               << int(Qt::Key_Space)        << none << " "    << "12"  << 1;
    QTest::newRow("letter")              << int(Qt::Key_A)            << none << "a"    << "12"  << 1;
    QTest::newRow("full-width digit")    << int(Qt::Key_unknown)      << none << "１"   << "12"  << 1;
    QTest::newRow("Enter")               << int(Qt::Key_Return)       << none << "\r"   << "12"  << 1;
    QTest::newRow("Escape")              << int(Qt::Key_Escape)       << none << "\x1b" << "12"  << 1;
    QTest::newRow("Ctrl+C")              << int(Qt::Key_C)            << ctrl << "\x03" << "12"  << 1;
    QTest::newRow("Ctrl+V")              << int(Qt::Key_V)            << ctrl << "\x16" << "12"  << 1;
    // A key event may carry no text at all. It must be refused just the same, so the filter cannot
    // rely on finding a character to examine.
    QTest::newRow("Ctrl+V without text") << int(Qt::Key_V)            << ctrl << ""     << "12"  << 1;
    // clang-format on
}

void TestForm1::destinationKeyFilter()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QFETCH(int, beeps);

    showForm();
    // Gives the Ctrl+V rows something to paste. If the shortcut got through, the field would read
    // 12555 instead of 12.
    QGuiApplication::clipboard()->setText(QStringLiteral("555"));
    QComboBox* field = destination();
    field->setFocus();
    QTest::keyClicks(field, "12");
    QCOMPARE(field->currentText(), QStringLiteral("12"));
    // Typing the prefix must be silent, otherwise the count at the end could not be put down to
    // the key under test.
    QCOMPARE(m_beeps, 0);

    // sendKeyEvent() lets the row choose key code and text separately, which is needed for a
    // full-width digit with an unknown key and for Ctrl+V without text.
    QTest::sendKeyEvent(QTest::Click, field, Qt::Key(key), text, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(field->currentText(), expected);
    QCOMPARE(m_beeps, beeps);
}

// Text committed by an input method arrives without key presses and needs its own filtering. It is
// judged as a whole: the two characters of ３４ are refused together with a single beep.
void TestForm1::destinationInputMethodFilter_data()
{
    QTest::addColumn<QString>("commit");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("beeps");
    // clang-format off
    QTest::newRow("digits")            << "34"   << "1234" << 0;
    QTest::newRow("full-width digits") << "３４" << "12"   << 1;
    QTest::newRow("katakana")          << "ア"   << "12"   << 1;
    // clang-format on
}

void TestForm1::destinationInputMethodFilter()
{
    QFETCH(QString, commit);
    QFETCH(QString, expected);
    QFETCH(int, beeps);
    showForm();
    QComboBox* field = destination();
    field->setFocus();
    QTest::keyClicks(field, "12");
    QInputMethodEvent event;
    event.setCommitString(commit);
    // Sent to the combo box itself, which is the widget that holds the focus, not to the line edit
    // inside it.
    QApplication::sendEvent(field, &event);
    QCOMPARE(field->currentText(), expected);
    QCOMPARE(m_beeps, beeps);
}

void TestForm1::pastedDestinationIsTakenAndRefusedAtSending()
{
    showForm();
    const QString pasted = QStringLiteral("0312;ATZ+++ＡＢ");
    QGuiApplication::clipboard()->setText(pasted);
    QComboBox* field = destination();
    field->setFocus();
    // Shift+Insert pastes without going through the Ctrl+V that the key filter refuses, so the
    // field can end up with characters that could not be typed.
    QTest::keyClick(field, Qt::Key_Insert, Qt::ShiftModifier);
    // The field takes what is pasted; sending checks it.
    QCOMPARE(field->currentText(), pasted);
    QCOMPARE(m_beeps, 0);

    position()->setCurrentIndex(0);
    message()->setText(QStringLiteral("アイ"));
    m_boxes.clear();
    QTest::mouseClick(command1(Button::Send), Qt::LeftButton);
    QCOMPARE(m_boxes.texts(), QStringList{"送信先電話番号に使用できない文字が含まれています．"});
    QCOMPARE(m_boxes.titles(), QStringList{"エラー"});
    QCOMPARE(m_connectionShown, 0);
    QVERIFY(m_form->isVisible());
}

// The store has ten slots, Recent/Number0 to Recent/Number9. A slot that is missing, empty or
// holds Nothing is left out and the rest close up in slot order, so slots 0, 3 and 9 become the
// entries 0, 1 and 2.
void TestForm1::destinationRefill_data()
{
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QStringList>("expected");

    // clang-format off
    QTest::newRow("none stored")                     << QStringList{}                                                                                                              << QStringList{};
    QTest::newRow("gaps, empty and Nothing skipped") << QStringList{"Recent/Number0=111", "Recent/Number1=", "Recent/Number2=Nothing", "Recent/Number3=333", "Recent/Number9=999"} << QStringList{"111", "333", "999"};
    QStringList all;
    QStringList allNumbers;
    for (int i = 0; i < 10; ++i) {
        // arg() replaces both %1 markers with the same number: i = 3 gives Recent/Number3=03-1,
        // and the line below gives the matching 03-1.
        all.append(QString("Recent/Number%1=0%1-1").arg(i));
        allNumbers.append(QString("0%1-1").arg(i));
    }
    QTest::newRow("all ten, newest first")     << all                                    << allNumbers;
    // The stored number contains a full stop, a space and a hash, none of which can be typed into
    // the field. The list shows it unfiltered.
    QTest::newRow("any characters are listed") << QStringList{"Recent/Number4=03.12 #9"} << QStringList{"03.12 #9"};
    // clang-format on
}

// The list is filled when the field receives the focus, not when the window is built. The numbers
// are stored after the window is shown, so the count is still 0 until setFocus().
void TestForm1::destinationRefill()
{
    QFETCH(QStringList, stored);
    QFETCH(QStringList, expected);
    showForm();
    test::applyStoreChanges(stored);
    QComboBox* field = destination();
    QCOMPARE(field->count(), 0);
    field->setFocus();
    QStringList items;
    for (int i = 0; i < field->count(); ++i)
        items.append(field->itemText(i));
    QCOMPARE(items, expected);
    // No number is preselected, although a QComboBox normally makes the first item added to an
    // empty list current.
    QCOMPARE(field->currentText(), QString());
}

// Entering the field again refills the list from the store and clears the text, so a typed number
// does not outlive a visit to another field. The number stored in between shows that the list
// really is read anew.
void TestForm1::typedNumberIsGoneAfterLeavingTheField()
{
    test::applyStoreChanges({"Recent/Number0=777"});
    showForm();
    QComboBox* field = destination();
    QTest::mouseClick(field->lineEdit(), Qt::LeftButton);
    // The line edit was clicked, but the combo box reports the focus because it is the line edit's
    // focus proxy.
    QCOMPARE(QApplication::focusWidget(), field);
    QTest::keyClicks(field, "0312");
    QCOMPARE(field->currentText(), QStringLiteral("0312"));

    QTest::mouseClick(message(), Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), message());
    test::applyStoreChanges({"Recent/Number1=888"});
    QTest::mouseClick(field->lineEdit(), Qt::LeftButton);
    QCOMPARE(field->currentText(), QString());
    QCOMPARE(field->count(), 2);
    QCOMPARE(field->itemText(0), QStringLiteral("777"));
    QCOMPARE(field->itemText(1), QStringLiteral("888"));
}

// The field also regains the focus when the whole window is activated again, and that must not
// count as entering it. A refill at that point would wipe the number the user was typing.
void TestForm1::typedNumberStaysWhenComingBackFromAnotherProgram()
{
    test::applyStoreChanges({"Recent/Number0=777"});
    showForm();
    QComboBox* field = destination();
    QTest::mouseClick(field->lineEdit(), Qt::LeftButton);
    QTest::keyClicks(field, "0312");

    QVERIFY(visitAnotherWindow());
    // Waits for the focus, since it may return slightly later than the window's activation.
    QTRY_COMPARE(QApplication::focusWidget(), field);
    QCOMPARE(field->currentText(), QStringLiteral("0312"));
}

// The last column is what the store holds once the window is up: the position is normalised and
// written back, so an unusable one does not stay in the store.
void TestForm1::storedCentreIsSelected_data()
{
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("written");

    // clang-format off
    QTest::newRow("first start")          << QStringList{}                        << 0  << "0";
    QTest::newRow("last centre")          << QStringList{"Center/Position=8"}     << 8  << "8";
    QTest::newRow("nothing selected")     << QStringList{"Center/Position=-1"}    << -1 << "-1";
    // A fraction is rounded to the nearest position, 2.6 to 3, and the store then holds 3.
    QTest::newRow("rounded number")       << QStringList{"Center/Position=2.6"}   << 3  << "3";
    // The valid positions are 0 to 8. A larger one selects nothing instead of the last centre.
    QTest::newRow("beyond the list")      << QStringList{"Center/Position=12"}    << -1 << "-1";
    QTest::newRow("too big for a number") << QStringList{"Center/Position=99999"} << -1 << "-1";
    // clang-format on
}

void TestForm1::storedCentreIsSelected()
{
    QFETCH(QStringList, stored);
    QFETCH(int, selected);
    QFETCH(QString, written);
    test::applyStoreChanges(stored);
    showForm();
    QCOMPARE(position()->currentIndex(), selected);
    // Nothing is the fallback given to ReadSetting(), so a key that had not been written would
    // show up as that word. On the first start the test thus proves that 0 was really written.
    QCOMPARE(m_store->ReadSetting("Center", "Position", "Nothing"), written);
}

void TestForm1::chosenCentreComesBackOnAFreshWindow()
{
    showForm();
    // End jumps to the last of the nine entries, position 8. Using a key takes the same path as a
    // choice by the user.
    QTest::keyClick(position(), Qt::Key_End);
    QCOMPARE(position()->currentIndex(), 8);
    QCOMPARE(m_store->ReadSetting("Center", "Position", "Nothing"), QStringLiteral("8"));

    // Selecting the stored centre writes nothing: the store is not
    // rewritten at all.
    const QDateTime before = QFileInfo(test::storeFile()).lastModified();
    QTest::qWait(20); // a rewrite would show in the file's time
    showForm();
    QCOMPARE(position()->currentIndex(), 8);
    QCOMPARE(position()->currentText(), QStringLiteral("携\u3000帯(161)"));
    QCOMPARE(QFileInfo(test::storeFile()).lastModified(), before);
}

// An activation is the window's own start-up work: it reads the settings, updates the status bar
// and warns about a missing line kind. It must run on showing the window and after one of our
// dialogs closes, but not on focus changes inside the window or on a return from another program.
// The number of boxes tells how often it ran.
void TestForm1::activationRunsOnlyWhenOurWindowBringsItBack()
{
    // Neither the 0 expected later nor the -1 set before the click, so the check also fails if the
    // opener is never called.
    qint16 dialogReadySeen = 99;
    m_openers.execSettingsDialog = [&](Form1& form) {
        dialogReadySeen = m_state.DialogReady;
        execSelfClosingDialog(form);
    };
    m_openers.execAboutBox = [](Form1& form) { execSelfClosingDialog(form); };
    // Without a line kind every activation warns, so the boxes count them.
    m_store = std::make_unique<SettingsStore>();
    m_form = std::make_unique<Form1>(m_state, *m_store, m_boxes, m_openers);
    // The window is assembled by hand instead of with showForm() so that the line kind can be
    // removed after construction but before the first activation.
    test::applyStoreChanges({"-DialKind/Value", "PortNumber/Value=4"});
    const QString warning = QStringLiteral("回線種別を設定してください．");

    m_form->show();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    QTRY_COMPARE(m_boxes.shown().size(), 1);
    QCOMPARE(m_boxes.texts(), QStringList{warning});
    QCOMPARE(m_form->statusBar().panelText(1), QStringLiteral("COM4"));
    QCOMPARE(m_form->statusBar().panelText(2), warning);

    // Focus moving inside the window is no activation.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::mouseClick(message(), Qt::LeftButton);
    QTest::mouseClick(palette(3), Qt::LeftButton);
    // Lets a wrongly triggered activation run before the count is checked. Without this, its box
    // could still be waiting in the queue.
    QCoreApplication::processEvents();
    QCOMPARE(m_boxes.shown().size(), 1);

    // Neither is coming back from another program.
    QVERIFY(visitAnotherWindow());
    QCoreApplication::processEvents();
    QCOMPARE(m_boxes.shown().size(), 1);

    // Our settings dialog closing is one, and it found DialogReady cleared.
    m_state.DialogReady = -1;
    QTest::mouseClick(command1(Button::Settings), Qt::LeftButton);
    QCOMPARE(dialogReadySeen, qint16(0));
    // Unlike the value above, which was recorded during the click, the activation can come later
    // through the event loop, hence the waiting comparison.
    QTRY_COMPARE(m_boxes.shown().size(), 2);

    // With a valid line kind the next activation has nothing to warn about. The count stays at 2,
    // and it is the new text in the status bar that shows the activation ran after the about box
    // closed.
    test::applyStoreChanges({"DialKind/Value=1"});
    QTest::mouseClick(command1(Button::VersionInfo), Qt::LeftButton);
    QTRY_COMPARE(m_boxes.shown().size(), 2);
    QTRY_COMPARE(m_form->statusBar().panelText(2), QStringLiteral("一般電話回線（トーン）"));

    // Shown again at the end of a call.
    test::applyStoreChanges({"-DialKind/Value"});
    // Hiding alone must not count. Only the show() that follows brings the third warning.
    m_form->hide();
    QCoreApplication::processEvents();
    QCOMPARE(m_boxes.shown().size(), 2);
    m_form->show();
    QTRY_COMPARE(m_boxes.shown().size(), 3);
    QCOMPARE(m_boxes.texts().last(), warning);
}

// The click is queued so that it happens inside the running loop, because quitting ends only loops
// that are already running. The loop returns 0 when the button ended it and 99 when the time limit
// did.
void TestForm1::exitEndsTheProgram()
{
    showForm();
    QEventLoop loop;
    QTimer::singleShot(0, this,
                       [this] { QTest::mouseClick(command1(Button::Exit), Qt::LeftButton); });
    // Only reached when the exit button failed to end the loop.
    QTimer::singleShot(std::chrono::seconds(10), &loop, [&loop] { loop.exit(99); });
    QCOMPARE(loop.exec(), 0);
}

// Follows the Tab key until it comes back to the first field. Only one of the three radio buttons
// appears, because Tab stops at the checked one, CharPalet[0] at start.
void TestForm1::tabOrder()
{
    showForm();
    QCOMPARE(QApplication::focusWidget(), position());
    QStringList visited;
    QWidget* now = position();
    // The loop begins on its own end condition, so the check for an empty list lets the first step
    // through. A full round is 5 + 50 + 1 + 4 = 60 stops; the limit of 70 ends a chain that never
    // returns.
    for (int i = 0; i < 70 && (visited.isEmpty() || now != position()); ++i) {
        visited.append(now->objectName());
        QTest::keyClick(now, Qt::Key_Tab);
        now = QApplication::focusWidget();
    }
    QStringList expected = {"Position", "SendDialNumber", "Message", "Command2", "CharPalet[0]"};
    for (int k = 0; k < Form1::kPaletteButtons; ++k)
        expected.append(QString("Command[%1]").arg(k));
    expected.append("BS");
    for (int i = 0; i < 4; ++i)
        expected.append(QString("Command1[%1]").arg(i));
    QCOMPARE(visited, expected);
}

void TestForm1::accessKeys()
{
    int settingsOpened = 0;
    // Set before showForm() so the window is built with it. Counting is enough here, as no dialog
    // has to appear.
    m_openers.execSettingsDialog = [&](Form1&) { ++settingsOpened; };
    showForm();
    m_boxes.clear();
    // On a first start centre 0 is selected, so the press gets past the centre check and complains
    // about the empty destination number. That box is the proof that Send was clicked.
    QTest::keyClick(m_form.get(), Qt::Key_S, Qt::AltModifier);
    // A button's access key clicks it after a short animation.
    QTRY_COMPARE(m_boxes.texts(), QStringList{"送信先電話番号を指定してください．"});
    QTest::keyClick(m_form.get(), Qt::Key_C, Qt::AltModifier);
    QTRY_COMPARE(settingsOpened, 1);
    selectInMessage("アイ", 2, 0);
    QTest::keyClick(m_form.get(), Qt::Key_D, Qt::AltModifier);
    QTRY_COMPARE(message()->text(), QString());

    // Exit and version information share E: the key only moves the focus
    // between them.
    QTest::keyClick(m_form.get(), Qt::Key_E, Qt::AltModifier);
    QWidget* first = QApplication::focusWidget();
    QVERIFY(first == command1(Button::Exit) || first == command1(Button::VersionInfo));
    QTest::keyClick(m_form.get(), Qt::Key_E, Qt::AltModifier);
    QWidget* second = QApplication::focusWidget();
    QVERIFY(second == command1(Button::Exit) || second == command1(Button::VersionInfo));
    // Which of the two comes first is left open. What matters is that a second press moves on to
    // the other button and that neither is clicked.
    QVERIFY(first != second);
}

void TestForm1::idleClockWakesOnlyForANewMinute()
{
    // The C locale's short time has seconds; the time panel shows hours and
    // minutes, so the window has nothing to show before the next minute.
    QLocale::setDefault(QLocale::c());
    // Avoids building the window at the very end of a minute, when the minute could change between
    // the form's start and the checks. Starting at second 59, a wait of 1.1 seconds always ends in
    // the new minute.
    if (QTime::currentTime().second() == 59)
        QTest::qWait(1100);
    showForm();
    const QString shown = m_form->statusBar().panelText(5);
    // One colon means hours and minutes only. With seconds there would be two.
    QCOMPARE(shown.count(u':'), 1);
    const auto* clock = m_form->statusBar().findChild<QTimer*>(QStringLiteral("clock"));
    QVERIFY(clock && clock->isActive());
    // Turns the remaining time into a time of day. At 12:00:20.000 with 40050 ms left the timer
    // wakes at 12:01:00.050: second 0, and within the slack plus 100 ms allowed for the time the
    // test itself takes.
    const QTime wake = QTime::currentTime().addMSecs(clock->remainingTime());
    QVERIFY2(wake.second() == 0 && wake.msec() <= StatusBar::kTickSlack.count() + 100,
             qPrintable(wake.toString(QStringLiteral("HH:mm:ss.zzz"))));
    QLocale::setDefault(QLocale::system());
}

QTEST_MAIN(TestForm1)
#include "tst_form1.moc"
