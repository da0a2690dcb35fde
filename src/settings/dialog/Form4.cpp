// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/dialog/Form4.h"

#include "settings/NumberConversion.h"
#include "settings/PortDevice.h"
#include "settings/SettingRules.h"
#include "settings/SettingsLayout.h"
#include "settings/SettingsStore.h"
#include "settings/dialog/TextLengthValidator.h"
#include "state/SharedState.h"
#include "ui/Boxes.h"
#include "ui/FrameLook.h"
#include "ui/GothicFonts.h"
#include "ui/KeyPressFilter.h"
#include "ui/Twips.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSerialPortInfo>
#include <algorithm>

namespace kelvaro {

namespace {

// The client area; the row of the port's device lies below the back button.
constexpr int kClientWidth = 6375;
constexpr int kClientHeight = 6255;

const QString kMissing = QString::fromLatin1(SettingsStore::kMissing);

QLabel* label(QWidget* parent, const QString& text, const QString& name)
{
    auto* result = new QLabel(text, parent);
    result->setObjectName(name);
    return result;
}

QGroupBox* frame(QWidget* parent, const QString& title, const QString& name)
{
    auto* result = new QGroupBox(title, parent);
    result->setObjectName(name);
    return result;
}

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

void makeRed(QLabel* label)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::red);
    label->setPalette(palette);
}

// A list position from a stored number; -1 when it gives no item.
int listPosition(const QString& value, int offset, int count)
{
    const double position = leadingNumber(value) - offset;
    if (position < 0 || position >= count)
        return -1;
    return int(position);
}

} // namespace

Form4::Form4(SharedState& state, SettingsStore& store, Boxes& boxes, QWidget* parent)
    : QDialog(parent), m_state(state), m_store(store), m_boxes(boxes)
{
    // The load must never offer the wait-time reset, whatever a dialog
    // before this one left behind.
    m_state.DialogReady = 0;
    setObjectName(QStringLiteral("Form4"));
    setWindowTitle(QStringLiteral("設定"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(pGothicFont(9));
    createControls();
    applyFrameLook(this);
    setTabOrder();
    Form_Load();
}

void Form4::createControls()
{
    setFixedSize(twipsToPixels(kClientWidth, this), twipsToPixels(kClientHeight, this));

    Label3 = label(this, QStringLiteral("設定値を変更すると，設定値情報が自動保存されます．"),
                   QStringLiteral("Label3"));
    placeInTwips(Label3, 120, 120, 6135, 255);
    makeRed(Label3);
    Label4 = label(this, QStringLiteral("追加ATｺﾏﾝﾄﾞには， AT をつけないでください．"),
                   QStringLiteral("Label4"));
    placeInTwips(Label4, 120, 360, 6135, 255);
    makeRed(Label4);

    Frame1 = frame(this, QStringLiteral("通信ポート"), QStringLiteral("Frame1"));
    placeInTwips(Frame1, 120, 840, 1095, 735);
    PortNumber = new QComboBox(Frame1);
    PortNumber->setObjectName(QStringLiteral("PortNumber"));
    PortNumber->setFont(gothicFont(12));
    for (int port = 1; port <= settingKeys::kPortCount; ++port)
        PortNumber->addItem(QStringLiteral("COM%1").arg(port));
    PortNumber->setCurrentIndex(-1); // nothing chosen until the load
    placeInTwips(PortNumber, 120, 240, 855, 360);

    Frame3 = frame(this, QStringLiteral("回線種別"), QStringLiteral("Frame3"));
    placeInTwips(Frame3, 1320, 840, 4935, 735);
    DialKind = new QComboBox(Frame3);
    DialKind->setObjectName(QStringLiteral("DialKind"));
    DialKind->setFont(pGothicFont(12));
    DialKind->addItems(lineKindNames());
    DialKind->setCurrentIndex(-1);
    placeInTwips(DialKind, 120, 240, 4695, 360);

    Frame5 = frame(this, QStringLiteral("外線発信番号"), QStringLiteral("Frame5"));
    placeInTwips(Frame5, 120, 1680, 2055, 735);
    OutSideCall = textBox(Frame5, QStringLiteral("OutSideCall"), gothicFont(12));
    OutSideCall->installEventFilter(new KeyPressFilter(&KeyPressFilter::outsideNumberKey, this));
    placeInTwips(OutSideCall, 120, 240, 1815, 375);

    Frame4 = frame(this, QStringLiteral("追加ATｺﾏﾝﾄﾞ１"), QStringLiteral("Frame4"));
    placeInTwips(Frame4, 2280, 1680, 3975, 735);
    Frame6 = frame(this, QStringLiteral("追加ATｺﾏﾝﾄﾞ２"), QStringLiteral("Frame6"));
    placeInTwips(Frame6, 2280, 2520, 3975, 735);
    const std::array<QGroupBox*, 2> commandFrames{Frame4, Frame6};
    const std::array<QString, 2> clearCaptions{QStringLiteral("クリア(&C)"),
                                               QStringLiteral("クリア(&D)")};
    for (int i = 0; i < 2; ++i) {
        AddAT[i] = textBox(commandFrames[i], QStringLiteral("AddAT%1").arg(i), gothicFont(12));
        placeInTwips(AddAT[i], 120, 240, 2775, 375);
        Command2[i] = new QPushButton(clearCaptions[i], commandFrames[i]);
        Command2[i]->setObjectName(QStringLiteral("Command2_%1").arg(i));
        Command2[i]->setAutoDefault(false);
        placeInTwips(Command2[i], 3000, 240, 855, 375);
    }

    Frame2 = frame(this, QStringLiteral("ISDN回線"), QStringLiteral("Frame2"));
    placeInTwips(Frame2, 120, 2520, 2055, 735);
    ISDN = new QCheckBox(QStringLiteral(" ＃ を付加して発信"), Frame2);
    ISDN->setObjectName(QStringLiteral("ISDN"));
    placeInTwips(ISDN, 120, 240, 1815, 375);
    // The substitute fonts run a little wider than the ones the layout was
    // made for: let the caption use the frame's spare width.
    ISDN->resize(std::min(std::max(ISDN->width(), ISDN->sizeHint().width()),
                          Frame2->width() - ISDN->x() - 2),
                 ISDN->height());

    Frame7 = frame(this, QStringLiteral("待ち時間"), QStringLiteral("Frame7"));
    placeInTwips(Frame7, 120, 3360, 6135, 1335);
    Label1 = label(Frame7, QStringLiteral("誤った時間を設定すると，ﾒｯｾｰｼﾞが正しく送れません．"),
                   QStringLiteral("Label1"));
    placeInTwips(Label1, 120, 240, 4695, 255);
    const std::array<QString, 5> digits{QStringLiteral("１"), QStringLiteral("２"),
                                        QStringLiteral("３"), QStringLiteral("４"),
                                        QStringLiteral("５")};
    for (int i = 0; i < 5; ++i) {
        Frame8[i] = frame(Frame7, QStringLiteral("待ち時間") + digits[i],
                          QStringLiteral("Frame8_%1").arg(i));
        placeInTwips(Frame8[i], 120 + 1200 * i, 480, 1095, 735);
        const int n = i + 1;
        Section[n] = textBox(Frame8[i], QStringLiteral("Section%1").arg(n), gothicFont(12));
        Section[n]->setValidator(new TextLengthValidator(kWaitTimeMaxLength, Section[n]));
        Section[n]->installEventFilter(new KeyPressFilter(&KeyPressFilter::waitTimeKey, this));
        placeInTwips(Section[n], 120, 240, 375, 375);
        Label2[i] = label(Frame8[i], QStringLiteral("秒"), QStringLiteral("Label2_%1").arg(i));
        placeInTwips(Label2[i], 600, 360, 375, 255);
    }

    Command1 = new QPushButton(QStringLiteral("戻る(&B)"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setAutoDefault(false);
    placeInTwips(Command1, 2280, 4920, 1815, 375);

    m_deviceFrame = frame(this, QStringLiteral("通信ポートの装置"), QStringLiteral("DeviceFrame"));
    placeInTwips(m_deviceFrame, 120, 5400, 6135, 735);
    m_devicePort = label(m_deviceFrame, QString(), QStringLiteral("DevicePort"));
    m_devicePort->setFont(gothicFont(12));
    placeInTwips(m_devicePort, 120, 300, 735, 255);
    m_portDevice = new QComboBox(m_deviceFrame);
    m_portDevice->setObjectName(QStringLiteral("PortDevice"));
    m_portDevice->setFont(gothicFont(12));
    m_portDevice->setEditable(true);
    m_portDevice->setInsertPolicy(QComboBox::NoInsert);
    m_portDevice->lineEdit()->setAttribute(Qt::WA_InputMethodEnabled, false);
    m_portDevice->lineEdit()->setInputMethodHints(Qt::ImhLatinOnly | Qt::ImhNoPredictiveText);
    QStringList devices;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        devices.append(info.systemLocation());
    std::sort(devices.begin(), devices.end());
    m_portDevice->addItems(devices);
    m_portDevice->setEnabled(false); // until a port is chosen
    placeInTwips(m_portDevice, 840, 240, 5175, 360);

    connect(PortNumber, &QComboBox::currentIndexChanged, this, &Form4::PortNumber_Click);
    connect(DialKind, &QComboBox::currentIndexChanged, this, &Form4::DialKind_Click);
    connect(ISDN, &QCheckBox::stateChanged, this, &Form4::ISDN_Click);
    connect(OutSideCall, &QLineEdit::textChanged, this, &Form4::OutSideCall_Change);
    for (int i = 0; i < 2; ++i) {
        connect(AddAT[i], &QLineEdit::textChanged, this, [this, i] { AddAT_Change(i); });
        connect(Command2[i], &QPushButton::clicked, this, [this, i] { Command2_Click(i); });
    }
    for (int n = 1; n <= 5; ++n)
        connect(Section[n], &QLineEdit::textChanged, this, [this, n] { Section_Change(n); });
    connect(Command1, &QPushButton::clicked, this, &Form4::Command1_Click);
    connect(m_portDevice, &QComboBox::editTextChanged, this, &Form4::PortDevice_Change);
}

void Form4::setTabOrder()
{
    const QList<QWidget*> order{PortNumber,  DialKind,   OutSideCall, ISDN,       AddAT[0],
                                Command2[0], AddAT[1],   Command2[1], Section[1], Section[2],
                                Section[3],  Section[4], Section[5],  Command1,   m_portDevice};
    for (qsizetype i = 0; i + 1 < order.size(); ++i)
        QWidget::setTabOrder(order[i], order[i + 1]);
}

void Form4::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    Form_Activate();
}

bool Form4::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate)
        Form_Activate();
    return QDialog::event(event);
}

void Form4::keyPressEvent(QKeyEvent* event)
{
    // The dialog has neither a default nor a cancel button: Enter presses
    // only the button that has the focus, and Esc does nothing.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (auto* button = qobject_cast<QPushButton*>(focusWidget()))
            button->click();
        event->accept();
        return;
    case Qt::Key_Escape:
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

void Form4::Form_Activate()
{
    m_state.DialogReady = -1;
}

QString Form4::read(const SettingKey& setting)
{
    return m_store.ReadSetting(setting, kMissing);
}

void Form4::write(const SettingKey& setting, const QString& value)
{
    m_store.WriteSetting(setting, value);
}

void Form4::LoadDialogSettings()
{
    // Each read that finds no value writes the first-run value. Putting a
    // value into a control that shows something else raises the control's
    // handler, which writes the value back.
    auto readOrCreate = [this](const SettingKey& setting, const QString& firstRunValue) {
        QString value = read(setting);
        if (value == kMissing) {
            write(setting, firstRunValue);
            value = firstRunValue;
        }
        return value;
    };

    const QString port = readOrCreate(settingKeys::portNumber, firstRun::portNumber);
    const int portPosition = listPosition(port, 1, settingKeys::kPortCount);
    if (portPosition >= 0)
        PortNumber->setCurrentIndex(portPosition);

    const QString lineKind = readOrCreate(settingKeys::lineKind, firstRun::lineKind);
    const int lineKindPosition = listPosition(lineKind, 0, kLineKindCount);
    if (lineKindPosition >= 0)
        DialKind->setCurrentIndex(lineKindPosition);

    OutSideCall->setText(readOrCreate(settingKeys::outsideNumber, firstRun::outsideNumber));

    const QString sharpPlus = readOrCreate(settingKeys::sharpPlus, firstRun::sharpPlus);
    if (sharpPlus == QLatin1String("True"))
        ISDN->setChecked(true);
    else if (sharpPlus == QLatin1String("False"))
        ISDN->setChecked(false);

    for (int i = 0; i < 2; ++i) {
        AddAT[i]->setText(
            readOrCreate(settingKeys::additionalCommand(i), firstRun::additionalCommand));
    }

    for (int n = 1; n <= 5; ++n) {
        Section[n]->setText(readOrCreate(settingKeys::waitTime(n), firstRun::waitTime(n)));
    }
}

void Form4::PortNumber_Click()
{
    const int position = PortNumber->currentIndex();
    if (position < 0)
        return;
    write(settingKeys::portNumber, QString::number(position + 1));
    showPortDevice();
}

void Form4::DialKind_Click()
{
    const int k = DialKind->currentIndex();
    if (k < 0)
        return;
    const QString name = DialKind->itemText(k);
    write(settingKeys::lineKind, QString::number(k));
    write(settingKeys::lineKindName, name);
    // The "#" after the centre's number only exists on a tone line.
    ISDN->setEnabled(k == 0);
    if (m_state.DialogReady == 0)
        return;

    m_state.BoxAnswer = m_boxes.show(name, QStringLiteral("待ち時間を既定値に戻しますか？"),
                                     BoxIcon::Question, BoxButtons::YesNo);
    if (m_state.BoxAnswer == kAnswerNo)
        return;
    const std::array<int, 5> waits = defaultWaitTimes(k);
    for (int n = 1; n <= 5; ++n)
        Section[n]->setText(QString::number(waits[n - 1]));
    for (int n = 1; n <= 5; ++n)
        write(settingKeys::waitTime(n), Section[n]->text());
    m_state.BoxAnswer =
        m_boxes.show(QStringLiteral("完了"), QStringLiteral("設定値を既定値に戻して保存しました．"),
                     BoxIcon::None, BoxButtons::Ok);
}

void Form4::ISDN_Click()
{
    switch (ISDN->checkState()) {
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

void Form4::OutSideCall_Change()
{
    write(settingKeys::outsideNumber, OutSideCall->text());
}

void Form4::AddAT_Change(int index)
{
    write(settingKeys::additionalCommand(index), AddAT[index]->text());
}

void Form4::Command2_Click(int index)
{
    AddAT[index]->setText(QString());
}

void Form4::Section_Change(int index)
{
    write(settingKeys::waitTime(index), Section[index]->text());
}

void Form4::Command1_Click()
{
    close();
}

void Form4::showPortDevice()
{
    const int port = PortNumber->currentIndex() + 1;
    m_devicePort->setText(PortNumber->currentText());
    m_portDevice->setEnabled(port >= 1);
    // Showing the port's device is not a change of it.
    m_showingPortDevice = true;
    m_portDevice->setEditText(portDevicePath(m_store, port));
    m_showingPortDevice = false;
}

void Form4::PortDevice_Change()
{
    const int port = PortNumber->currentIndex() + 1;
    if (m_showingPortDevice || port < 1)
        return;
    writePortDevicePath(m_store, port, m_portDevice->currentText());
}

} // namespace kelvaro
