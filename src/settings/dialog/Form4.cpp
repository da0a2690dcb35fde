// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/dialog/Form4.h"

#include "boxes/Boxes.h"
#include "settings/NumberConversion.h"
#include "settings/PortDevice.h"
#include "settings/SettingRules.h"
#include "settings/SettingsLayout.h"
#include "settings/SettingsStore.h"
#include "settings/dialog/BoxTextValidator.h"
#include "settings/dialog/FieldKeys.h"
#include "state/SharedState.h"
#include "ui/ChoiceList.h"
#include "ui/Controls.h"
#include "ui/FrameLook.h"
#include "ui/GothicFonts.h"
#include "ui/KeyPressFilter.h"
#include "ui/TitleBar.h"
#include "ui/Twips.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSerialPortInfo>
#include <QShortcut>
#include <algorithm>

namespace kelvaro {

namespace {

// The client area, with the row of the port's device between the wait times
// and the back button.
constexpr int kClientWidth = 6375;
// The back button starts at 5760 and is 375 high, so it ends at 6135 and leaves a margin of 120
// below it.
constexpr int kClientHeight = 6255;

// The default that read() passes: a value equal to this text counts as a missing key, and the load
// then stores the first-run value.
const QString kMissing = QString::fromLatin1(SettingsStore::kMissing);

// Text boxes take only what is typed directly: no input method.
QLineEdit* textBox(QWidget* parent, const QString& name, const QFont& font)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setFont(font);
    box->setAttribute(Qt::WA_InputMethodEnabled, false);
    box->setInputMethodHints(Qt::ImhLatinOnly | Qt::ImhNoPredictiveText);
    return box;
}

} // namespace

// Each control of this dialog writes its setting as soon as it changes; there is no save step. The
// order here matters: the controls are built and connected before Form_Load() fills them, so
// loading runs the same handlers as a user's change. DialogReady stays 0 until the window is
// shown, which keeps offerWaitTimeReset() quiet during the load.
Form4::Form4(SharedState& state, SettingsStore& store, Boxes& boxes, QWidget* parent)
    : QDialog(parent), m_state(state), m_store(store), m_boxes(boxes)
{
    // The load must never offer the wait-time reset, whatever a dialog
    // before this one left behind.
    m_state.DialogReady = 0;
    setObjectName(QStringLiteral("Form4"));
    setWindowTitle(QStringLiteral("設定"));
    // CustomizeWindowHint turns off the default title bar hints, so just the title and the close
    // button named here are asked for.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(pGothicFont(9));
    createControls();
    applyFrameLook(this);
    arrangeTabOrder();
    showFocusFrameFromTheStart(this);
    TitleBar::decorate(this, TitleBar::Close);
    Form_Load();
}

void Form4::createControls()
{
    setFixedSize(twipsToPixels(kClientWidth, this), twipsToPixels(kClientHeight, this));

    m_label3 = makeLabel(this, QStringLiteral("Label3"),
                         QStringLiteral("設定値を変更すると，設定値情報が自動保存されます．"));
    placeInTwips(m_label3, 120, 120, 6135, 255);
    setTextColour(m_label3, Qt::red);
    m_label4 = makeLabel(this, QStringLiteral("Label4"),
                         QStringLiteral("追加ATｺﾏﾝﾄﾞには， AT をつけないでください．"));
    placeInTwips(m_label4, 120, 360, 6135, 255);
    setTextColour(m_label4, Qt::red);

    m_frame1 = makeFrame(this, QStringLiteral("Frame1"), QStringLiteral("通信ポート"));
    placeInTwips(m_frame1, 120, 840, 1095, 735);
    m_portNumber = new QComboBox(m_frame1);
    m_portNumber->setObjectName(QStringLiteral("PortNumber"));
    m_portNumber->setFont(gothicFont(12));
    // The entry at position i is COM(i + 1); PortNumber_Click() and showPortDevice() both count on
    // this offset of one.
    for (int port = 1; port <= settingKeys::kPortCount; ++port)
        m_portNumber->addItem(QStringLiteral("COM%1").arg(port));
    // Adding items to an empty combo box selects the first one. Without this reset, loading port 1
    // would change nothing, PortNumber_Click() would not run, and the device row would stay
    // disabled.
    m_portNumber->setCurrentIndex(-1); // nothing chosen until the load
    placeInTwips(m_portNumber, 120, 240, 855, 360);

    m_frame3 = makeFrame(this, QStringLiteral("Frame3"), QStringLiteral("回線種別"));
    placeInTwips(m_frame3, 1320, 840, 4935, 735);
    m_dialKind = new ChoiceList(m_frame3);
    m_dialKind->setObjectName(QStringLiteral("DialKind"));
    m_dialKind->setFont(pGothicFont(12));
    // DialKind_Click() stores the position in this list and offerWaitTimeReset() picks the default
    // times by it, so the order of the names is part of what the store means.
    m_dialKind->addItems(lineKindNames());
    m_dialKind->setCurrentIndex(-1);
    placeInTwips(m_dialKind, 120, 240, 4695, 360);

    m_frame5 = makeFrame(this, QStringLiteral("Frame5"), QStringLiteral("外線発信番号"));
    placeInTwips(m_frame5, 120, 1680, 2055, 735);
    m_outSideCall = textBox(m_frame5, QStringLiteral("OutSideCall"), gothicFont(12));
    m_outSideCall->installEventFilter(new KeyPressFilter(&outsideNumberKey, this));
    m_outSideCallText = new BoxTextValidator(m_outSideCall, &isOutsideNumberCharacter);
    placeInTwips(m_outSideCall, 120, 240, 1815, 375);

    m_frame4 = makeFrame(this, QStringLiteral("Frame4"), QStringLiteral("追加ATｺﾏﾝﾄﾞ１"));
    placeInTwips(m_frame4, 2280, 1680, 3975, 735);
    m_frame6 = makeFrame(this, QStringLiteral("Frame6"), QStringLiteral("追加ATｺﾏﾝﾄﾞ２"));
    placeInTwips(m_frame6, 2280, 2520, 3975, 735);
    const std::array<QGroupBox*, 2> commandFrames{m_frame4, m_frame6};
    // The captions read the same but carry different access keys, Alt+C and Alt+D, as a key shared
    // by two buttons would press neither of them directly.
    const std::array<QString, 2> clearCaptions{QStringLiteral("クリア(&C)"),
                                               QStringLiteral("クリア(&D)")};
    for (int i = 0; i < 2; ++i) {
        m_addAT[i] = textBox(commandFrames[i], QStringLiteral("AddAT[%1]").arg(i), gothicFont(12));
        // No key filter, but a command line takes printable ASCII only;
        // anything else would reach the modem as another byte.
        m_addATText[i] = new BoxTextValidator(m_addAT[i], &isAdditionalCommandCharacter);
        placeInTwips(m_addAT[i], 120, 240, 2775, 375);
        m_command2[i] = new QPushButton(clearCaptions[i], commandFrames[i]);
        m_command2[i]->setObjectName(QStringLiteral("Command2[%1]").arg(i));
        // Buttons in a QDialog are auto-default unless told otherwise; this one is to be pressed
        // by Enter only while it has the focus.
        m_command2[i]->setAutoDefault(false);
        placeInTwips(m_command2[i], 3000, 240, 855, 375);
    }

    m_frame2 = makeFrame(this, QStringLiteral("Frame2"), QStringLiteral("ISDN回線"));
    placeInTwips(m_frame2, 120, 2520, 2055, 735);
    m_isdn = new QCheckBox(QStringLiteral(" ＃ を付加して発信"), m_frame2);
    m_isdn->setObjectName(QStringLiteral("ISDN"));
    placeInTwips(m_isdn, 120, 240, 1815, 375);
    // The substitute fonts run a little wider than the ones the layout was
    // made for: let the caption use the frame's spare width.
    m_isdn->resize(std::min(std::max(m_isdn->width(), m_isdn->sizeHint().width()),
                            m_frame2->width() - m_isdn->x() - 2),
                   m_isdn->height());

    m_frame7 = makeFrame(this, QStringLiteral("Frame7"), QStringLiteral("待ち時間"));
    placeInTwips(m_frame7, 120, 3360, 6135, 1335);
    m_label1 = makeLabel(m_frame7, QStringLiteral("Label1"),
                         QStringLiteral("誤った時間を設定すると，ﾒｯｾｰｼﾞが正しく送れません．"));
    placeInTwips(m_label1, 120, 240, 4695, 255);
    const std::array<QString, 5> digits{QStringLiteral("１"), QStringLiteral("２"),
                                        QStringLiteral("３"), QStringLiteral("４"),
                                        QStringLiteral("５")};
    for (int i = 0; i < 5; ++i) {
        m_frame8[i] = makeFrame(m_frame7, QStringLiteral("Frame8[%1]").arg(i),
                                QStringLiteral("待ち時間") + digits[i]);
        // Five frames 1095 wide at steps of 1200: the last one starts at 4920 and ends at 6015,
        // which leaves 120 inside the surrounding frame's 6135.
        placeInTwips(m_frame8[i], 120 + 1200 * i, 480, 1095, 735);
        // The wait times are numbered 1 to 5, as their setting keys are, so m_section and
        // m_sectionText are filled from entry 1, while the frames and unit labels count from 0.
        const int n = i + 1;
        m_section[n] = textBox(m_frame8[i], QStringLiteral("Section[%1]").arg(n), gothicFont(12));
        m_sectionText[n] =
            new BoxTextValidator(m_section[n], &isWaitTimeCharacter, kWaitTimeMaxLength);
        m_section[n]->installEventFilter(new KeyPressFilter(&waitTimeKey, this));
        placeInTwips(m_section[n], 120, 240, 375, 375);
        m_label2[i] =
            makeLabel(m_frame8[i], QStringLiteral("Label2[%1]").arg(i), QStringLiteral("秒"));
        placeInTwips(m_label2[i], 600, 360, 375, 255);
    }

    m_deviceFrame =
        makeFrame(this, QStringLiteral("DeviceFrame"), QStringLiteral("通信ポートの装置"));
    placeInTwips(m_deviceFrame, 120, 4800, 6135, 735);
    m_devicePort = makeLabel(m_deviceFrame, QStringLiteral("DevicePort"), QString());
    m_devicePort->setFont(gothicFont(12));
    placeInTwips(m_devicePort, 120, 300, 735, 255);
    m_portDevice = new QComboBox(m_deviceFrame);
    m_portDevice->setObjectName(QStringLiteral("PortDevice"));
    m_portDevice->setFont(gothicFont(12));
    // The list holds the ports present while the dialog is built, so the path of a device that is
    // absent then has to be typed. NoInsert keeps Enter from adding such a text to the list.
    m_portDevice->setEditable(true);
    m_portDevice->setInsertPolicy(QComboBox::NoInsert);
    m_portDevice->lineEdit()->setAttribute(Qt::WA_InputMethodEnabled, false);
    m_portDevice->lineEdit()->setInputMethodHints(Qt::ImhLatinOnly | Qt::ImhNoPredictiveText);
    QStringList devices;
    // systemLocation() gives the whole path, such as /dev/ttyUSB0, where portName() would give
    // just the last part; PortDevice_Change() passes the chosen text on as the device path.
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        devices.append(info.systemLocation());
    std::sort(devices.begin(), devices.end());
    m_portDevice->addItems(devices);
    nameEditableField(m_portDevice, m_deviceFrame->title());
    m_portDevice->setEnabled(false); // until a port is chosen
    placeInTwips(m_portDevice, 840, 240, 5175, 360);

    // The back button stays the last control, at the bottom.
    m_command1 = new QPushButton(QStringLiteral("戻る(&B)"), this);
    m_command1->setObjectName(QStringLiteral("Command1"));
    m_command1->setAutoDefault(false);
    placeInTwips(m_command1, 2280, 5760, 1815, 375);

    // Connected after the lists are filled: adding COM1 to the empty box selects it for a moment,
    // and with an earlier connection PortNumber_Click() would store port 1 over the user's choice.
    connect(m_portNumber, &QComboBox::currentIndexChanged, this, &Form4::PortNumber_Click);
    // Each line kind browsed to is written at once; the reset is offered
    // only for the one the user settles on.
    connect(m_dialKind, &ChoiceList::choiceChanged, this, &Form4::DialKind_Click);
    connect(m_dialKind, &ChoiceList::choiceSettled, this, &Form4::offerWaitTimeReset);
    connect(m_isdn, &QCheckBox::stateChanged, this, &Form4::ISDN_Click);
    connect(m_outSideCall, &QLineEdit::textChanged, this, &Form4::OutSideCall_Change);
    for (int i = 0; i < 2; ++i) {
        connect(m_addAT[i], &QLineEdit::textChanged, this, [this, i] { AddAT_Change(i); });
        connect(m_command2[i], &QPushButton::clicked, this, [this, i] { Command2_Click(i); });
    }
    for (int n = 1; n <= 5; ++n)
        connect(m_section[n], &QLineEdit::textChanged, this, [this, n] { Section_Change(n); });
    connect(m_command1, &QPushButton::clicked, this, &Form4::Command1_Click);
    // Esc is the back button, as in the about box and the message boxes,
    // from every control: a shortcut comes before the boxes' key filters,
    // which would refuse it as a typed control character.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &Form4::Command1_Click);
    connect(m_portDevice, &QComboBox::editTextChanged, this, &Form4::PortDevice_Change);
}

// Chains the controls pair by pair. setTabOrder(a, b) places b right after a, so the pairs have to
// run from first to last; in another order a later call would break up an earlier pair.
void Form4::arrangeTabOrder()
{
    const QList<QWidget*> order{m_portNumber, m_dialKind,    m_outSideCall, m_isdn,
                                m_addAT[0],   m_command2[0], m_addAT[1],    m_command2[1],
                                m_section[1], m_section[2],  m_section[3],  m_section[4],
                                m_section[5], m_portDevice,  m_command1};
    for (qsizetype i = 0; i + 1 < order.size(); ++i)
        QWidget::setTabOrder(order[i], order[i + 1]);
}

// The load in the constructor is over once the window is shown, so from here on the wait-time
// reset may be offered.
void Form4::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    Form_Activate();
}

// Marks the dialog ready again on each activation: the flag lies in the shared state, where
// building another Form4 sets it back to 0.
bool Form4::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate)
        Form_Activate();
    return QDialog::event(event);
}

void Form4::keyPressEvent(QKeyEvent* event)
{
    // The dialog has no default button: Enter presses only the button that
    // has the focus.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The cast gives null when a text box, a list or nothing has the focus; Enter is then
        // accepted without any effect, so QDialog does not see it.
        if (auto* button = qobject_cast<QPushButton*>(focusWidget()))
            button->click();
        event->accept();
        return;
    // QDialog::keyPressEvent() would reject the dialog on Escape, so the key stops here.
    case Qt::Key_Escape:
        // The back button's shortcut has it first (see createControls).
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void Form4::Form_Load()
{
    centreOnScreen(this);
    LoadDialogSettings();
}

// May run many times for one showing. The reset's test compares with 0 only, so -1 simply means
// ready.
void Form4::Form_Activate()
{
    m_state.DialogReady = -1;
}

// The result may be kMissing in place of a usable value, so a caller must test for it before
// showing or storing the text.
QString Form4::read(const SettingKey& setting)
{
    return m_store.ReadSetting(setting, kMissing);
}

// WriteSetting() returns nothing, so the handlers do not learn of a failure; it shows in the
// store's lastWriteOk() and through its failure notice.
void Form4::write(const SettingKey& setting, const QString& value)
{
    m_store.WriteSetting(setting, value);
}

// A value that is stored but does not fit its control, such as an unknown line kind, leaves the
// control as it was built and is not replaced in the store. Only a missing key gets the first-run
// value.
void Form4::LoadDialogSettings()
{
    // Each read that finds no value writes the first-run value. Putting a
    // value into a control that shows something else raises the control's
    // handler, which writes the value back.
    auto readOrCreate = [this](const SettingKey& setting, const QString& firstRunValue) {
        QString value = read(setting);
        // An empty stored text is not a missing one: it comes back as it is, so an outside-line
        // number the user has cleared stays cleared.
        if (value == kMissing) {
            write(setting, firstRunValue);
            value = firstRunValue;
        }
        return value;
    };

    const QString port = readOrCreate(settingKeys::portNumber, firstRun::portNumber);
    // Ports are stored from 1 and positions count from 0, so "3" belongs at position 2, the
    // reverse of PortNumber_Click(). A negative result leaves no port chosen and the device row
    // disabled.
    const int portPosition = storedListPosition(port, settingKeys::kPortCount, 1);
    if (portPosition >= 0)
        m_portNumber->setCurrentIndex(portPosition);

    const QString lineKind = readOrCreate(settingKeys::lineKind, firstRun::lineKind);
    // The line kind is stored as the position itself, so no offset is passed. Choosing it runs
    // DialKind_Click(), which also decides whether the ISDN box can be used.
    const int lineKindPosition = storedListPosition(lineKind, kLineKindCount);
    if (lineKindPosition >= 0)
        m_dialKind->setCurrentIndex(lineKindPosition);

    // Shown whole, even a stored text the box would not take from the user.
    m_outSideCallText->show(readOrCreate(settingKeys::outsideNumber, firstRun::outsideNumber));

    const QString sharpPlus = readOrCreate(settingKeys::sharpPlus, firstRun::sharpPlus);
    // The match is exact, case included: a text such as "true" leaves the box unchecked, as it was
    // built, and stays in the store.
    if (sharpPlus == QLatin1String("True"))
        m_isdn->setChecked(true);
    else if (sharpPlus == QLatin1String("False"))
        m_isdn->setChecked(false);

    for (int i = 0; i < 2; ++i) {
        m_addATText[i]->show(
            readOrCreate(settingKeys::additionalCommand(i), firstRun::additionalCommand));
    }

    for (int n = 1; n <= 5; ++n) {
        m_sectionText[n]->show(readOrCreate(settingKeys::waitTime(n), firstRun::waitTime(n)));
    }
}

// Stores the port counted from 1, so position 0 is written as "1", and then turns the device row
// to that port. With no choice, position -1, nothing is written.
void Form4::PortNumber_Click()
{
    const int position = m_portNumber->currentIndex();
    if (position < 0)
        return;
    write(settingKeys::portNumber, QString::number(position + 1));
    showPortDevice();
}

// Position and name are two settings that describe one choice, so both are written on each change.
// Disabling the ISDN box keeps its tick and its stored value, which therefore apply again once
// position 0 is chosen.
void Form4::DialKind_Click()
{
    const int k = m_dialKind->currentIndex();
    if (k < 0)
        return;
    const QString name = m_dialKind->itemText(k);
    write(settingKeys::lineKind, QString::number(k));
    write(settingKeys::lineKindName, name);
    // The "#" after the centre's number only exists on a tone line.
    m_isdn->setEnabled(k == 0);
}

// Asks whether the wait times should go back to the defaults of line kind k, and then fills and
// stores all five. It returns without asking when nothing is chosen or while DialogReady is still
// 0, as it is during the load.
void Form4::offerWaitTimeReset(int k)
{
    if (k < 0 || m_state.DialogReady == 0)
        return;
    const QString name = m_dialKind->itemText(k);
    m_state.BoxAnswer = m_boxes.show(name, QStringLiteral("待ち時間を既定値に戻しますか？"),
                                     BoxIcon::Question, BoxButtons::YesNo);
    // Only kAnswerNo ends it here; each other answer goes on to the reset.
    if (m_state.BoxAnswer == kAnswerNo)
        return;
    const std::array<int, 5> waits = defaultWaitTimes(k);
    // The array counts from 0 and the boxes from 1, so box 1 takes waits[0] and box 5 takes
    // waits[4].
    for (int n = 1; n <= 5; ++n)
        m_section[n]->setText(QString::number(waits[n - 1]));
    // textChanged comes only for a text that differs, so Section_Change() has not run for a box
    // that already showed its default; this loop stores all five regardless.
    for (int n = 1; n <= 5; ++n)
        write(settingKeys::waitTime(n), m_section[n]->text());
    // This answer replaces the one to the question, so after a reset BoxAnswer holds the result of
    // the closing message.
    m_state.BoxAnswer =
        m_boxes.show(QStringLiteral("完了"), QStringLiteral("設定値を既定値に戻して保存しました．"),
                     BoxIcon::None, BoxButtons::Ok);
}

// LoadDialogSettings() compares with exactly these two words, so a change of spelling has to be
// made in both places.
void Form4::ISDN_Click()
{
    switch (m_isdn->checkState()) {
    case Qt::Checked:
        write(settingKeys::sharpPlus, QStringLiteral("True"));
        break;
    case Qt::Unchecked:
        write(settingKeys::sharpPlus, QStringLiteral("False"));
        break;
    case Qt::PartiallyChecked:
        break; // greyed: nothing to store
    }
}

// Runs for each edit, not at the end of typing: entering "0," stores "0" first and then "0,".
void Form4::OutSideCall_Change()
{
    write(settingKeys::outsideNumber, m_outSideCall->text());
}

// The index, 0 or 1, selects both the box and its setting key, so the two must keep the same
// order.
void Form4::AddAT_Change(int index)
{
    write(settingKeys::additionalCommand(index), m_addAT[index]->text());
}

// Only empties the box; the textChanged this raises runs AddAT_Change(), which stores the empty
// text. When the box is empty already, nothing is written.
void Form4::Command2_Click(int index)
{
    m_addAT[index]->setText(QString());
}

// The index runs from 1 to 5. Texts on the way are stored too: replacing "7" by "15" with the
// keyboard can store "" and "1" before "15", so a reader may meet an empty wait time.
void Form4::Section_Change(int index)
{
    write(settingKeys::waitTime(index), m_section[index]->text());
}

// Closing is enough, since each handler has already written its change; nothing is left to save,
// and nothing is undone.
void Form4::Command1_Click()
{
    close();
}

void Form4::showPortDevice()
{
    // With no port chosen the position is -1, which gives port 0 and keeps the device field
    // disabled.
    const int port = m_portNumber->currentIndex() + 1;
    m_devicePort->setText(m_portNumber->currentText());
    m_portDevice->setEnabled(port >= 1);
    // Showing the port's device is not a change of it.
    m_showingPortDevice = true;
    // setEditText() emits editTextChanged before it returns, which runs PortDevice_Change().
    // Without the flag around this call, merely choosing a port would write the path shown for it
    // as if the user had entered it.
    m_portDevice->setEditText(portDevicePath(m_store, port));
    m_showingPortDevice = false;
}

// Stores the field's text for the chosen port on each keystroke and on each pick from the list, so
// a half-typed path is stored until the next key completes it. Port 0 means that none is chosen,
// and there is then no port to store a path for.
void Form4::PortDevice_Change()
{
    const int port = m_portNumber->currentIndex() + 1;
    if (m_showingPortDevice || port < 1)
        return;
    writePortDevicePath(m_store, port, m_portDevice->currentText());
}

} // namespace kelvaro
