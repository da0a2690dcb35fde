// SPDX-License-Identifier: GPL-3.0-or-later
// tonsend's four windows as a screen reader and the keyboard alone meet
// them: the names and roles of their controls, the status bars and the
// connection window's progress, and Enter on a focused button.

#include "ConnectionFixture.h"
#include "about/Form3.h"
#include "settings/dialog/Form4.h"
#include "support/TestConfigHome.h"
#include "ui/AppIcon.h"
#include "ui/Beep.h"

#include <QAccessible>
#include <QAccessibleTextInterface>
#include <QCheckBox>
#include <QEventLoop>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QRadioButton>
#include <QStyleOption>
#include <QTimer>
#include <memory>

using namespace kelvaro;
using namespace kelvaro::test;

namespace {

// The windows, each on a store of its own, as the user opens them.
struct Windows
{
    // The window objects are built with references to state, store and boxes, so these are
    // declared before window. Members are destroyed in reverse order, which takes the window down
    // before anything it uses.
    SharedState state;
    std::unique_ptr<SettingsStore> store = std::make_unique<SettingsStore>();
    RecordingBoxes boxes;
    // Set only for "connection". That window belongs to the fixture, so `window` below stays empty
    // in this case.
    std::unique_ptr<ConnectionFixture> connection;
    std::unique_ptr<QWidget> window;

    // "main", "main, digits", "main, digits then katakana", "connection",
    // "settings", "about".
    QWidget* open(const QString& which)
    {
        // A prefix match, so the three "main" variants share one construction. In "main, digits
        // then katakana" both clicks run, digits first, which takes the palette away from katakana
        // and back again.
        if (which.startsWith(QLatin1String("main"))) {
            window = std::make_unique<Form1>(state, *store, boxes);
            if (which.contains(QLatin1String("digits")))
                window->findChild<QRadioButton*>(QStringLiteral("CharPalet[2]"))->click();
            if (which.contains(QLatin1String("katakana")))
                window->findChild<QRadioButton*>(QStringLiteral("CharPalet[0]"))->click();
        } else if (which == QLatin1String("connection")) {
            connection = std::make_unique<ConnectionFixture>();
            // The connection window comes up only through a request from the main window, so the
            // main window is shown first. A failure of either step gives null, which callers have
            // to check.
            if (!connection->showMain() || !connection->request())
                return nullptr;
            return connection->window();
        } else if (which == QLatin1String("settings")) {
            window = std::make_unique<Form4>(state, *store, boxes);
        } else if (which == QLatin1String("about")) {
            window = std::make_unique<Form3>(state, boxes);
        }
        // A name that matches no branch leaves `window` empty and yields null rather than a crash.
        if (window)
            window->show();
        return window.get();
    }
};

// "Name" for a control, "Name/edit" for the text field of an editable list.
QString pathOf(const QWidget* control)
{
    // The text field inside an editable list has no object name of its own, so it is named after
    // its parent: the field in SendDialNumber becomes "SendDialNumber/edit". Any other unnamed
    // child would get the same suffix, so a focusable control needs an object name to be found
    // again.
    if (control->objectName().isEmpty() && control->parentWidget())
        return control->parentWidget()->objectName() + QStringLiteral("/edit");
    return control->objectName();
}

// The reverse of pathOf(): turns a path back into the widget of a freshly opened window. Returns
// null when there is no such control.
QWidget* find(QWidget* window, const QString& path)
{
    // "PortDevice/edit" gives "PortDevice" here; a path without a slash is taken whole. The window
    // itself is compared first because findChild() looks only at descendants.
    const QString name = path.section(u'/', 0, 0);
    QWidget* control = window->objectName() == name ? window : window->findChild<QWidget*>(name);
    // Null as well when the named control is no combo box, or is one that cannot be edited and so
    // has no line edit.
    if (control && path.endsWith(QLatin1String("/edit")))
        return qobject_cast<QComboBox*>(control) ? qobject_cast<QComboBox*>(control)->lineEdit()
                                                 : nullptr;
    return control;
}

// The role a control should report, judged by its widget class. A class not listed gives NoRole,
// which focusableControlsAreNamed() treats as a failure, so a new kind of focusable control has to
// be added here.
QAccessible::Role roleFor(const QWidget* control)
{
    if (qobject_cast<const QRadioButton*>(control))
        return QAccessible::RadioButton;
    if (qobject_cast<const QCheckBox*>(control))
        return QAccessible::CheckBox;
    if (qobject_cast<const QPushButton*>(control))
        return QAccessible::Button;
    if (qobject_cast<const QComboBox*>(control))
        return QAccessible::ComboBox;
    if (qobject_cast<const QLineEdit*>(control))
        return QAccessible::EditableText;
    return QAccessible::NoRole;
}

// Names of the bar's accessible children in order, counted from 0, while StatusBar counts its
// panels from 1.
QStringList panelTexts(QAccessibleInterface* bar)
{
    QStringList texts;
    for (int i = 0; i < bar->childCount(); ++i)
        texts << bar->child(i)->text(QAccessible::Name);
    return texts;
}

} // namespace

// Qt Test calls initTestCase() once, then for each test its _data slot, then init() and the test
// itself for each row. The _data slots therefore run without a preceding init(), and tests open
// their windows anew for each row instead of sharing them.
class TestAccessibility : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void focusableControlsAreNamed_data();
    void focusableControlsAreNamed();
    void controlsNamedForWhatTheyAre_data();
    void controlsNamedForWhatTheyAre();
    void statusBarsShowTheirPanels_data();
    void statusBarsShowTheirPanels();
    void focusFrameFromTheStart_data();
    void focusFrameFromTheStart();
    void enterPressesTheFocusedButton_data();
    void enterPressesTheFocusedButton();
};

void TestAccessibility::initTestCase()
{
    // Has to come before the first SettingsStore is constructed, and the _data slots already
    // construct some.
    useFreshConfigHome();
    setBeepHandler([] {});
    QApplication::setWindowIcon(appIcon()); // as tonsend has it
}

void TestAccessibility::init()
{
    // Settings written while one row ran, or while a _data slot had windows open, must not reach
    // the next row.
    clearStore();
}

void TestAccessibility::focusableControlsAreNamed_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("role");
    // Every control that takes the focus, as each window has it.
    for (const char* which : {"main", "main, digits", "connection", "settings", "about"}) {
        // One set per pass, so each window is gone before the next opens. The rows hold just
        // strings and numbers, since pointers to these controls would dangle by the time the test
        // runs.
        Windows windows;
        QWidget* window = windows.open(QString::fromLatin1(which));
        // Skipping the window would merely drop its rows, and the test would pass without having
        // looked at it; ending the program makes that visible.
        if (!window)
            qFatal("%s did not open", which);
        for (QWidget* control : window->findChildren<QWidget*>()) {
            // Popups, such as the drop-down of a combo box, are children too but windows of their
            // own. Testing the TabFocus bit also accepts StrongFocus and WheelFocus, which contain
            // it, and leaves out controls that take the focus by click alone. Controls hidden
            // inside the window are passed over.
            if (control->isWindow() || control->window() != window ||
                !(control->focusPolicy() & Qt::TabFocus) || !control->isVisibleTo(window))
                continue;
            const QString path = pathOf(control);
            QTest::addRow("%s: %s", which, qPrintable(path))
                << QString::fromLatin1(which) << path << int(roleFor(control));
        }
    }
}

void TestAccessibility::focusableControlsAreNamed()
{
    QFETCH(QString, window);
    QFETCH(QString, control);
    QFETCH(int, role);
    // The control is looked up again in a new window by its path; the one the row was made from no
    // longer exists.
    Windows windows;
    QWidget* shown = windows.open(window);
    QVERIFY(shown);
    QWidget* widget = find(shown, control);
    QVERIFY(widget);
    // On failure this prints the class that roleFor() does not know.
    QVERIFY2(role != QAccessible::NoRole, widget->metaObject()->className());

    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(iface);
    QCOMPARE(int(iface->role()), role);
    // A full-width space is no name to a screen reader.
    QVERIFY2(!iface->text(QAccessible::Name).trimmed().isEmpty(), qPrintable(control));
}

void TestAccessibility::controlsNamedForWhatTheyAre_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("name");

    const int button = QAccessible::Button;
    const int edit = QAccessible::EditableText;
    const int frame = QAccessible::Grouping;
    // The blank keys need a name in words. A bare U+3000 counts as white space, and trimmed() in
    // focusableControlsAreNamed() would leave nothing of it.
    const QString space = QStringLiteral("全角スペース");
    // clang-format off
    QTest::newRow("destination's text")      << "main"       << "SendDialNumber/edit" << edit   << "送信先電話番号";
    QTest::newRow("outer frame")             << "main"       << "Frame4"              << frame  << "ショートメッセージ（全角で入力してください）";
    QTest::newRow("palette frame")           << "main"       << "Frame6"              << frame  << "文字パレット";
    QTest::newRow("substitute frame")        << "main"       << "Frame11"             << frame  << "”\u3000は代替文字\u3000＾\u3000を使用してください．";
    QTest::newRow("katakana ア")             << "main"       << "Command[0]"          << button << "ア";
    QTest::newRow("digit １")                << "main, digits" << "Command[0]"        << button << "１";
    // The digits take Command[0] to Command[9], so the blanks run from index 10 to 49; this row
    // and the next check both ends of that range.
    QTest::newRow("digits' first blank")     << "main, digits" << "Command[10]"       << button << space;
    QTest::newRow("digits' last blank")      << "main, digits" << "Command[49]"       << button << space;
    // The same button as in "digits' first blank". After the switch back it must be called サ, the
    // eleventh katakana and so index 10, and not keep the name it had as a blank.
    QTest::newRow("katakana again サ")       << "main, digits then katakana" << "Command[10]" << button << "サ";
    QTest::newRow("letters option")         << "main"       << "CharPalet[1]"        << int(QAccessible::RadioButton) << "英文字・記号";
    QTest::newRow("device's text")           << "settings"   << "PortDevice/edit"     << edit   << "通信ポートの装置";
    // Indexes start at 0 and the captions at 1, so Frame8[2] is 待ち時間３.
    QTest::newRow("wait time frame")         << "settings"   << "Frame8[2]"           << frame  << "待ち時間３";
    QTest::newRow("about: icon")             << "about"      << "picIcon"             << int(QAccessible::Graphic) << "Kelvaro のアイコン";
    QTest::newRow("about: name")             << "about"      << "lblTitle"            << int(QAccessible::StaticText) << "Kelvaro";
    // The full version text is compared, so this row changes along with the version number.
    QTest::newRow("about: version")          << "about"      << "lblVersion"          << int(QAccessible::StaticText) << "Kelvaro Version 1.1(0071)";
    // The prompt as it stands before any button is pressed, since open() shows the window and
    // starts nothing.
    QTest::newRow("progress")                << "connection" << "StatusLabel"         << int(QAccessible::Notification) << "処理を選択してください．";
    // clang-format on
}

void TestAccessibility::controlsNamedForWhatTheyAre()
{
    QFETCH(QString, window);
    QFETCH(QString, control);
    QFETCH(int, role);
    QFETCH(QString, name);
    Windows windows;
    QWidget* shown = windows.open(window);
    QVERIFY(shown);
    QWidget* widget = find(shown, control);
    QVERIFY(widget);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(iface);
    QCOMPARE(int(iface->role()), role);
    QCOMPARE(iface->text(QAccessible::Name), name);
    // Applies to the rows ending in "/edit", where find() returned the line edit and not the list
    // around it.
    if (auto* text = qobject_cast<QLineEdit*>(widget)) {
        // What is typed is the field's value and its text.
        text->setFocus();
        // Text already in the field would otherwise be joined to the typed "03-1" and break the
        // exact comparisons.
        text->clear();
        QTest::keyClicks(text, QStringLiteral("03-1"));
        QCOMPARE(iface->text(QAccessible::Value), QStringLiteral("03-1"));
        QAccessibleTextInterface* typed = iface->textInterface();
        QVERIFY(typed);
        QCOMPARE(typed->text(0, typed->characterCount()), QStringLiteral("03-1"));
    }
}

void TestAccessibility::statusBarsShowTheirPanels_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("bar");
    QTest::addColumn<QStringList>("texts"); // the text panels'; "*" for a date or time
    QTest::addColumn<QList<bool>>("enabled");
    // The third panel is expected to be disabled yet still to carry its text: a greyed panel keeps
    // its name for a screen reader.
    QTest::newRow("main") << "main"
                          << "SBar"
                          << QStringList{"COM1", "一般電話回線（トーン）", "#付加", "*", "*"}
                          << QList<bool>{true, true, false, true, true};
    QTest::newRow("connection") << "connection"
                                << "StatusBar"
                                << QStringList{"COM", "ﾓﾃﾞﾑﾃｽﾄ", "接続中", "30秒", "*", "*"}
                                << QList<bool>{false, false, false, true, true, true};
}

void TestAccessibility::statusBarsShowTheirPanels()
{
    QFETCH(QString, window);
    QFETCH(QString, bar);
    QFETCH(QStringList, texts);
    QFETCH(QList<bool>, enabled);
    Windows windows;
    QWidget* shown = windows.open(window);
    QVERIFY(shown);
    QTRY_VERIFY(shown->isActiveWindow());
    QCoreApplication::processEvents(); // the main window's activation fills its panels
    auto* statusBar = shown->findChild<StatusBar*>(bar);
    QVERIFY(statusBar);

    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(statusBar);
    QVERIFY(iface);
    QCOMPARE(iface->role(), QAccessible::StatusBar);
    // One accessible child per panel: five in the main window, six in the connection window.
    QCOMPARE(iface->childCount(), int(texts.size()));
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface* panel = iface->child(i);
        QVERIFY(panel && panel->isValid());
        // Parent and index must lead back to the same objects. Pointers are compared, so the bar
        // has to hand out one lasting interface per panel, not a new one for each call.
        QCOMPARE(panel->parent(), iface);
        QCOMPARE(iface->indexOfChild(panel), i);
        QCOMPARE(panel->role(), QAccessible::StaticText);
        const QString name = panel->text(QAccessible::Name);
        // Child 0 is panel 1, hence the i + 1. For the "*" panels this and the check for an empty
        // name are all that is asked of the text, as date and time vary.
        QCOMPARE(name, statusBar->panelText(i + 1));
        if (texts[i] != QLatin1String("*"))
            QCOMPARE(name, texts[i]);
        QVERIFY2(!name.isEmpty(), qPrintable(QString::number(i + 1)));
        QVERIFY(panel->textInterface());
        QCOMPARE(panel->textInterface()->text(0, int(name.size())), name);
        QCOMPARE(panel->textInterface()->characterCount(), int(name.size()));
        QCOMPARE(bool(panel->state().disabled), !enabled[i]);
        QVERIFY(panel->rect().intersects(iface->rect()));
        // Rectangles and childAt() both use screen coordinates, so the centre of a panel can be
        // passed on as it is.
        QCOMPARE(iface->childAt(panel->rect().center().x(), panel->rect().center().y()), panel);
    }

    // A change shows at once; the event that tells a screen reader of it
    // is checked through the real bridge, in CI's AT-SPI run.
    statusBar->setPanelText(1, QStringLiteral("COM7"));
    // Flips panel 3, which is child 2. In the main window enabled[2] is false, so the panel
    // becomes enabled and its disabled mark must now be false, equal to enabled[2]; in general the
    // mark after the flip equals the old enabled value.
    statusBar->setPanelEnabled(3, !enabled[2]);
    // Read through the interface obtained before the change, which must not have kept the old
    // text.
    QCOMPARE(panelTexts(iface).first(), QStringLiteral("COM7"));
    QCOMPARE(bool(iface->child(2)->state().disabled), enabled[2]);
}

void TestAccessibility::focusFrameFromTheStart_data()
{
    QTest::addColumn<QString>("window");
    for (const char* which : {"main", "connection", "settings", "about"})
        QTest::newRow(which) << QString::fromLatin1(which);
}

void TestAccessibility::focusFrameFromTheStart()
{
    QFETCH(QString, window);
    Windows windows;
    QWidget* shown = windows.open(window);
    QVERIFY(shown);
    QVERIFY(QTest::qWaitForWindowActive(shown));
    QWidget* focused = QApplication::focusWidget();
    QVERIFY(focused && focused->window() == shown);
    // What the style is told when it draws the focused control, before any
    // key has been pressed: styles draw the frame only with both marks.
    QStyleOption option;
    // initFrom() takes State_KeyboardFocusChange from an attribute of the window, which Qt
    // normally sets once the user moves the focus by key. The test sends no key, so the window has
    // to have it set from the start.
    option.initFrom(focused);
    QVERIFY(option.state & QStyle::State_HasFocus);
    QVERIFY(option.state & QStyle::State_KeyboardFocusChange);
}

void TestAccessibility::enterPressesTheFocusedButton_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("key");
    const int enter = Qt::Key_Return;
    // clang-format off
    QTest::newRow("クリア")              << "main"       << "Command2"    << enter;
    QTest::newRow("palette ア")          << "main"       << "Command[0]"  << enter;
    // The keypad's Enter is a key code of its own, Key_Enter, apart from Key_Return, and buttons
    // have to answer both.
    QTest::newRow("palette, keypad")     << "main"       << "Command[1]"  << int(Qt::Key_Enter);
    QTest::newRow("ＢＳ")                << "main"       << "BS"          << enter;
    QTest::newRow("送信")                << "main"       << "Command1[0]" << enter;
    QTest::newRow("設定")                << "main"       << "Command1[1]" << enter;
    QTest::newRow("終了")                << "main"       << "Command1[2]" << enter;
    QTest::newRow("ﾊﾞｰｼﾞｮﾝ情報")         << "main"       << "Command1[3]" << enter;
    // Command1 and Command2 are names used again in this window, so the test branches on the
    // window before it looks at the button.
    QTest::newRow("ダイアル開始")        << "connection" << "Command1"    << enter;
    QTest::newRow("中断")                << "connection" << "Command2"    << enter;
    QTest::newRow("戻る")                << "connection" << "Command3"    << enter;
    // clang-format on
}

void TestAccessibility::enterPressesTheFocusedButton()
{
    QFETCH(QString, window);
    QFETCH(QString, button);
    QFETCH(int, key);
    const auto press = [key](QWidget* target) {
        target->setFocus();
        QTest::keyClick(target, Qt::Key(key));
    };

    if (window == QLatin1String("main")) {
        ConnectionFixture f;
        int settingsOpened = 0;
        int aboutOpened = 0;
        Form1::Openers openers;
        // Left empty so that sending ends with the main window hidden and nothing opened in its
        // place.
        openers.showConnectionWindow = [](Form1&) {};
        // Counted instead of opened, so that no dialog is left waiting for the test to close it.
        openers.execSettingsDialog = [&](Form1&) { ++settingsOpened; };
        openers.execAboutBox = [&](Form1&) { ++aboutOpened; };
        f.main().setOpeners(openers);
        QVERIFY(f.showMain());
        auto* message = f.mainChild<QLineEdit>(QStringLiteral("Message"));
        message->setFocus();
        message->setText(QStringLiteral("アイ")); // the caret at the end
        f.mainChild<QComboBox>(QStringLiteral("SendDialNumber"))
            ->setEditText(QStringLiteral("0312345678"));
        auto* target = f.mainChild<QPushButton>(button);
        QVERIFY(target);

        // Quitting acts on event loops that are already running, so the press is queued to happen
        // inside one. A normal quit makes exec() return 0; the later timer returns 99, which fails
        // the comparison instead of hanging the test.
        if (button == QLatin1String("Command1[2]")) {
            QEventLoop loop;
            QTimer::singleShot(0, &loop, [&] { press(target); });
            // Only reached when Enter failed to end the program's loop.
            QTimer::singleShot(std::chrono::seconds(10), &loop, [&loop] { loop.exit(99); });
            QCOMPARE(loop.exec(), 0);
            return;
        }
        // The effects are checked straight after the key press. Starting from アイ with the caret at
        // the end, ア gives アイア and イ gives アイイ.
        press(target);
        if (button == QLatin1String("Command2"))
            QCOMPARE(message->text(), QString());
        else if (button == QLatin1String("Command[0]"))
            QCOMPARE(message->text(), QStringLiteral("アイア"));
        else if (button == QLatin1String("Command[1]"))
            QCOMPARE(message->text(), QStringLiteral("アイイ"));
        else if (button == QLatin1String("BS"))
            QCOMPARE(message->text(), QStringLiteral("ア"));
        else if (button == QLatin1String("Command1[0]"))
            QVERIFY(!f.main().isVisible()); // the request was accepted
        else if (button == QLatin1String("Command1[1]"))
            QCOMPARE(settingsOpened, 1);
        else if (button == QLatin1String("Command1[3]"))
            QCOMPARE(aboutOpened, 1);
        QVERIFY(f.boxes.shown().isEmpty());
        return;
    }

    ConnectionFixture f;
    QVERIFY(f.showMain());
    QVERIFY(f.request());
    // Becomes null by itself when the window is deleted, which the 戻る row relies on.
    QPointer<Form2> w = f.window();
    QVERIFY(QTest::qWaitForWindowActive(w));
    if (button == QLatin1String("Command1")) {
        // Checked before press(), which sets the focus itself and would hide a wrong starting
        // point.
        QCOMPARE(QApplication::focusWidget(), f.start());
        press(f.start());
        QCOMPARE(f.boxes.titles(), QStringList{QStringLiteral("送信完了")});
    } else if (button == QLatin1String("Command2")) {
        // Pressed in the middle of the call, where the focus then is.
        f.clock.at(10000, [&] {
            // Sends the key without press(), because the program itself must have moved the focus
            // to the abort button by now. The callback is registered before the click on start, as
            // the call runs within that click.
            QCOMPARE(QApplication::focusWidget(), f.abort());
            QTest::keyClick(f.abort(), Qt::Key(key));
        });
        QTest::mouseClick(f.start(), Qt::LeftButton);
        QCOMPARE(f.boxes.titles().first(), QStringLiteral("中断"));
    } else {
        press(f.back());
        // Deferred deletions wait for the event loop, so they are delivered here before the
        // pointer is expected to be null.
        ConnectionFixture::deliverDeferredDeletes();
        QVERIFY(!w);
        QVERIFY(f.main().isVisible());
        QVERIFY(f.boxes.shown().isEmpty());
    }
}

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
