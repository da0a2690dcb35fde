// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Form1.h"

#include "app/DestinationNumberField.h"
#include "app/StartupSettingsCheck.h"
#include "app/StatusBarPanels.h"
#include "boxes/Boxes.h"
#include "call/CallSettings.h"
#include "call/MessageCentres.h"
#include "call/SendRequest.h"
#include "message/CodeTable.h"
#include "settings/NumberConversion.h"
#include "settings/SettingsLayout.h"
#include "settings/SettingsStore.h"
#include "state/SharedState.h"
#include "ui/AppIcon.h"
#include "ui/Beep.h"
#include "ui/Controls.h"
#include "ui/FrameLook.h"
#include "ui/GothicFonts.h"
#include "ui/KeyPressFilter.h"
#include "ui/StatusBar.h"
#include "ui/TitleBar.h"
#include "ui/Twips.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <optional>

namespace kelvaro {

namespace {

// Builds the main window and turns its clicks, keys and focus changes into message edits, stored
// settings and sends. Construction has a fixed order: controls, look, tab order, title bar, then
// the stored centre. Palette and keyboard edit the same message line, and m_messageSelection
// remembers where a palette character goes while the focus is elsewhere. A send takes its input
// from the controls; when it succeeds, the window hides and an opener shows the next one.
// Activation work waits behind the flag m_activatePending, so it runs on request and not at every
// window switch.
const QString kFullWidthSpace(QChar(0x3000));

// A palette button shows its character; a blank one is named for what it
// types, since a screen reader reads a bare full-width space as nothing.
void setPaletteCaption(QPushButton* button, const QString& character)
{
    button->setText(character);
    button->setAccessibleName(character == kFullWidthSpace ? QStringLiteral("全角スペース")
                                                           : QString());
}

// One refused character fails the whole text; an empty text passes.
bool allAccepted(const QString& text)
{
    for (QChar c : text) {
        if (!DestinationNumberField::acceptsCharacter(c))
            return false;
    }
    return true;
}

} // namespace

// Qt::CustomizeWindowHint turns off the default title bar hints, so the flags after it name what
// stays: title, system menu, minimise and close, but no maximise, as the size is fixed.
Form1::Form1(SharedState& state, SettingsStore& store, Boxes& boxes, Openers openers,
             QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      m_state(state), m_store(store), m_boxes(boxes), m_openers(std::move(openers))
{
    registerGothicFonts();
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Kelvaro"));
    setWindowIcon(appIcon());
    setFont(pGothicFont(9));
    setFixedSize(twipsToPixels(6615, this), twipsToPixels(5355, this));
    createControls();
    // After the controls exist, or they lose the fonts set on them.
    applyFrameLook(this);
    arrangeTabOrder();
    TitleBar::decorate(this, TitleBar::Minimise | TitleBar::Close);
    Form_Load();
}

Form1::~Form1() = default;

void Form1::createControls()
{
    const auto place = placeInTwips;
    auto frame = [&](QWidget* parent, const char* name, const QString& caption, int left, int top,
                     int width, int height) {
        QGroupBox* box = makeFrame(parent, QString::fromLatin1(name), caption);
        place(box, left, top, width, height);
        return box;
    };
    const QFont gothic12 = gothicFont(12);

    m_frame2 = frame(this, "Frame2", QStringLiteral("ﾒｯｾｰｼﾞｾﾝﾀｰ電話番号"), 120, 120, 2775, 735);
    m_position = new QComboBox(m_frame2);
    m_position->setObjectName(QStringLiteral("Position"));
    m_position->setFont(gothic12);
    // Filled before the signal is connected: adding to an empty list selects entry 0, and
    // Position_Click would then write that 0 over the stored centre.
    m_position->addItems(messageCentres());
    // Nothing selected until the load picks the stored centre, so that
    // choice always reaches the click handler.
    m_position->setCurrentIndex(-1);
    place(m_position, 120, 240, 2535, 360);
    connect(m_position, &QComboBox::currentIndexChanged, this, &Form1::Position_Click);

    m_frame5 = frame(this, "Frame5", QStringLiteral("送信先電話番号"), 3000, 120, 3015, 735);
    m_sendDialNumber = new QComboBox(m_frame5);
    m_sendDialNumber->setObjectName(QStringLiteral("SendDialNumber"));
    m_sendDialNumber->setFont(gothic12);
    m_sendDialNumber->setEditable(true);
    // Enter must not add typed text to the list, whose entries come from the store alone.
    m_sendDialNumber->setInsertPolicy(QComboBox::NoInsert);
    nameEditableField(m_sendDialNumber, m_frame5->title());
    place(m_sendDialNumber, 120, 240, 2775, 360);
    // The box and its inner line edit are both watched, so a key or input method text is checked
    // at whichever of the two receives it.
    m_sendDialNumber->installEventFilter(this);
    m_sendDialNumber->lineEdit()->installEventFilter(this);

    m_frame4 = frame(this, "Frame4", QStringLiteral("ショートメッセージ（全角で入力してください）"),
                     120, 960, 6375, 3375);
    m_frame11 = frame(m_frame4, "Frame11",
                      QStringLiteral("\u3000”\u3000は代替文字\u3000＾\u3000を使用してください．"),
                      120, 240, 6135, 735);
    m_message = new QLineEdit(m_frame11);
    m_message->setObjectName(QStringLiteral("Message"));
    m_message->setFont(gothic12);
    m_message->setMaxLength(kMaxMessageLength);
    // Messages are full-width text, typed through the input method.
    m_message->setAttribute(Qt::WA_InputMethodEnabled, true);
    place(m_message, 120, 240, 4935, 375);
    m_message->installEventFilter(this);

    m_command2 = new QPushButton(QStringLiteral("クリア(&D)"), m_frame11);
    m_command2->setObjectName(QStringLiteral("Command2"));
    place(m_command2, 5160, 240, 855, 375);
    connect(m_command2, &QPushButton::clicked, this, &Form1::Command2_Click);

    m_frame6 = frame(m_frame4, "Frame6", QStringLiteral("文字パレット"), 120, 1080, 5895, 2175);
    const QString optionCaptions[] = {QStringLiteral("カタカナ"), QStringLiteral("英文字・記号"),
                                      QStringLiteral("数字")};
    const QFont gothic975 = gothicFont(9.75);
    for (int i = 0; i < int(m_charPalet.size()); ++i) {
        auto* option = new QRadioButton(optionCaptions[i], m_frame6);
        option->setObjectName(QStringLiteral("CharPalet[%1]").arg(i));
        option->setFont(gothic975);
        place(option, 120, 360 + 360 * i, 1815, 255);
        // The index is captured by value, as the loop variable is gone when the click comes.
        connect(option, &QRadioButton::clicked, this, [this, i] { CharPalet_Click(i); });
        m_charPalet[i] = option;
    }
    // setChecked emits no clicked signal, so CharPalet_Click does not run here; the loop below
    // sets the first captions itself.
    m_charPalet[0]->setChecked(true);

    const QString& katakana = paletteSet(PaletteSet::Katakana);
    const int columnLefts[] = {2040, 2400, 2760, 3120, 3480, 3960, 4320, 4680, 5040, 5400};
    for (int k = 0; k < kPaletteButtons; ++k) {
        // Two blocks of five by five, each filled row by row, the left one first. A k of 32 gives
        // inBlock 7, so column 5 + 2 = 7 with left 4680, and row 1 with top 600. From k = 50 on,
        // buttons would land on those of the right block.
        const int inBlock = k % 25;
        const int column = (k < 25 ? 0 : 5) + inBlock % 5;
        const int rowTop = 240 + 360 * (inBlock / 5);
        auto* button = new QPushButton(m_frame6);
        setPaletteCaption(button, katakana.mid(k, 1));
        button->setObjectName(QStringLiteral("Command[%1]").arg(k));
        place(button, columnLefts[column], rowTop, 375, 375);
        connect(button, &QPushButton::clicked, this, [this, k] { Command_Click(k); });
        m_command[k] = button;
    }

    m_bs = new QPushButton(QStringLiteral("ＢＳ"), m_frame6);
    m_bs->setObjectName(QStringLiteral("BS"));
    place(m_bs, 1080, 1680, 735, 375);
    connect(m_bs, &QPushButton::clicked, this, &Form1::BS_Click);

    // In the order of Command1Button.
    const QString captions[] = {QStringLiteral("送信(&S)"), QStringLiteral("設定(&C)"),
                                QStringLiteral("終了(&E)"), QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報(&E)")};
    for (int i = 0; i < int(m_command1.size()); ++i) {
        auto* button = new QPushButton(captions[i], this);
        button->setObjectName(QStringLiteral("Command1[%1]").arg(i));
        place(button, 360 + 1560 * i, 4560, 1455, 375);
        connect(button, &QPushButton::clicked, this, [this, i] { Command1_Click(i); });
        m_command1[i] = button;
    }

    using Style = StatusBar::PanelStyle;
    m_sbar = new StatusBar({{650, Style::Text, {}, true},
                            {3500, Style::Text, {}, true},
                            {700, Style::Text, QStringLiteral("#付加"), false},
                            {950, Style::Date, {}, true},
                            {650, Style::Time, {}, true}},
                           this);
    m_sbar->setObjectName(QStringLiteral("SBar"));
    m_sbar->setFont(pGothicFont(9));
    place(m_sbar, 0, 5100, 6615, 255);
    m_panels = std::make_unique<StatusBarPanels>(*m_sbar);

    pressFocusedButtonWithEnter(this);
}

void Form1::arrangeTabOrder()
{
    QList<QWidget*> order = {m_position, m_sendDialNumber, m_message, m_command2};
    for (QRadioButton* option : m_charPalet)
        order.append(option);
    for (QPushButton* button : m_command)
        order.append(button);
    order.append(m_bs);
    for (QPushButton* button : m_command1)
        order.append(button);
    // setTabOrder links just two widgets, so the chain is joined pair by pair from the front; a
    // new control needs its place in the list above.
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
    for (QGroupBox* box : {m_frame4, m_frame2, m_frame5, m_frame6, m_frame11})
        box->setFocusPolicy(Qt::NoFocus);
    // The window's first focus is the centre list, the first tab stop.
    m_position->setFocus();
}

void Form1::Form_Load()
{
    centreOnScreen(this);
    StartupSettingsCheck(m_store, m_state, m_boxes).PrepareSettings();

    // An index outside the list selects nothing, as a cleared list would.
    const int index = storedListPosition(m_store.ReadSetting(settingKeys::centrePosition, "0"),
                                         int(messageCentres().size()));
    // setCurrentIndex emits nothing when the index stays the same. A stored position of 2 moves
    // the list from -1 to 2 and the signal calls the handler; a position of -1 changes nothing, so
    // the handler is called by hand.
    const int before = m_position->currentIndex();
    m_position->setCurrentIndex(index);
    if (m_position->currentIndex() == before)
        Position_Click();
}

// Reached through runPendingActivate, so merely switching back from another program does not
// repeat the check.
void Form1::Form_Activate()
{
    StartupSettingsCheck(m_store, m_state, m_boxes).activate(*m_panels);
}

void Form1::Position_Click()
{
    // The load selects the stored centre, which this writes back: skipped
    // when the store already holds that text, since a write (a new file
    // and its flush to the disk) was the slowest step of the start.
    const QString index = QString::number(m_position->currentIndex());
    // An absent setting reads as kMissing and so differs from the index and is written; with "0"
    // as the default, centre 0 would look stored when it is not.
    if (m_store.ReadSetting(settingKeys::centrePosition,
                            QString::fromLatin1(SettingsStore::kMissing)) != index)
        m_store.WriteSetting(settingKeys::centrePosition, index);
}

void Form1::CharPalet_Click(int index)
{
    // The button's index is cast straight to PaletteSet, so the radio buttons must stand in the
    // order of that enumeration.
    const QString& set = paletteSet(PaletteSet(index));
    // Command_Click types whatever caption a button has, so changing the captions is all it takes
    // to switch the set.
    for (int k = 0; k < kPaletteButtons; ++k)
        setPaletteCaption(m_command[k], set.mid(k, 1));
}

void Form1::Command_Click(int index)
{
    const QString text = m_message->text();
    // Checked here because the line edit would cut text over its maximum length without a sound.
    if (text.size() >= kMaxMessageLength) {
        systemBeep();
        return;
    }
    const Selection selection = messageSelection();
    QString changed = text;
    // Replaces the selection, or inserts when its length is 0. With "ABC", start 1 and length 1,
    // the button "X" gives "AXC" and the caret goes to 2, behind the new character.
    changed.replace(selection.start, selection.length, m_command[index]->text());
    setMessage(changed, selection.start + 1);
}

// Takes the last character off the message wherever the caret stands, and leaves the caret at the
// end.
void Form1::BS_Click()
{
    QString text = m_message->text();
    if (text.isEmpty())
        return;
    text.chop(1);
    setMessage(text, int(text.size()));
}

void Form1::Command2_Click()
{
    // Through setMessage, so the remembered palette position goes back to 0 as well.
    setMessage(QString(), 0);
}

void Form1::Command1_Click(int index)
{
    switch (Command1Button(index)) {
    case Command1Button::Send: {
        SendRequest::Input input;
        input.centreIndex = m_position->currentIndex();
        input.centreEntry = m_position->currentText();
        input.destinationNumber = m_sendDialNumber->currentText();
        input.messageText = m_message->text();
        // Read anew for each send, so settings changed since the last one take effect.
        const CallSettings settings = readCallSettings(m_store);
        // On false the window stays visible with its input, ready for another try.
        if (!SendRequest(settings, m_state, m_boxes).run(input))
            return;
        hide();
        if (m_openers.showConnectionWindow)
            m_openers.showConnectionWindow(*this);
        return;
    }
    case Command1Button::Settings:
        m_state.DialogReady = 0;
        if (m_openers.execSettingsDialog)
            m_openers.execSettingsDialog(*this);
        // Requested after the opener has returned, so the settings check sees what is stored by
        // then.
        requestActivate();
        return;
    case Command1Button::Exit:
        // Only tells the event loop to end; this handler still returns normally.
        QCoreApplication::exit(0);
        return;
    case Command1Button::VersionInfo:
        if (m_openers.execAboutBox)
            m_openers.execAboutBox(*this);
        requestActivate();
        return;
    }
}

void Form1::SendDialNumber_GotFocus()
{
    // Clearing empties the typed text too, so a number typed before the
    // field lost the focus is gone.
    m_sendDialNumber->clear();
    // Read from the store at each visit, so numbers stored since the last one are offered.
    m_sendDialNumber->addItems(DestinationNumberField::recentNumbers(m_store));
    // Adding to an empty list selects the first entry; the list only
    // offers the numbers, the field stays empty.
    m_sendDialNumber->setCurrentIndex(-1);
    m_sendDialNumber->clearEditText();
}

bool Form1::SendDialNumber_KeyPress(const QKeyEvent& key)
{
    const std::optional<QString> typed = KeyPressFilter::typedCharacters(key);
    // False lets the key go on to the field, also when it types no characters; true makes
    // eventFilter swallow it.
    if (!typed || allAccepted(*typed))
        return false;
    systemBeep();
    return true;
}

// An input method can commit several characters at once, and they are refused together: "12a"
// enters nothing, not "12". An event that commits nothing, as while composing, passes.
bool Form1::refusesCommittedText(const QString& text)
{
    if (allAccepted(text))
        return false;
    systemBeep();
    return true;
}

bool Form1::event(QEvent* event)
{
    // This event and the timer of requestActivate can come in either order; the first to find the
    // window visible does the work, and the cleared flag stops the other.
    if (event->type() == QEvent::WindowActivate)
        runPendingActivate();
    return QWidget::event(event);
}

bool Form1::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_message) {
        // The box forgets its selection when it loses the focus; keep it
        // for the palette.
        if (event->type() == QEvent::FocusOut) {
            if (m_message->hasSelectedText())
                m_messageSelection = {int(m_message->selectionStart()),
                                      int(m_message->selectedText().size())};
            else
                m_messageSelection = {m_message->cursorPosition(), 0};
        }
        // The message line is only observed, so its events go on to it unchanged.
        return false;
    }
    if (watched == m_sendDialNumber || watched == m_sendDialNumber->lineEdit()) {
        switch (event->type()) {
        case QEvent::KeyPress:
            return SendDialNumber_KeyPress(static_cast<const QKeyEvent&>(*event));
        case QEvent::InputMethod:
            return refusesCommittedText(static_cast<QInputMethodEvent*>(event)->commitString());
        case QEvent::FocusIn: {
            // Coming back from the drop-down list or from another window is
            // no new visit to the field.
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            // Focus counts on the box alone, not on its inner line edit, so one visit cannot clear
            // and refill the list twice.
            if (watched == m_sendDialNumber && reason != Qt::PopupFocusReason &&
                reason != Qt::ActiveWindowFocusReason)
                SendDialNumber_GotFocus();
            return false;
        }
        default:
            return false;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void Form1::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, as when a minimised window is restored;
    // only a show made by the program asks for the activation work.
    if (!event->spontaneous()) {
        activateWindow();
        requestActivate();
    }
}

void Form1::requestActivate()
{
    m_activatePending = true;
    // The zero timer fires once control is back in the event loop, after the current click or show
    // event is done. Requests made before then share the flag and merge into one run.
    QTimer::singleShot(0, this, &Form1::runPendingActivate);
}

void Form1::runPendingActivate()
{
    // While the window is hidden the request stays pending, for a later activation to take up.
    if (!m_activatePending || !isVisible())
        return;
    // Cleared before the call, or a window activation arriving during Form_Activate would start it
    // a second time.
    m_activatePending = false;
    Form_Activate();
}

Form1::Selection Form1::messageSelection() const
{
    // The position saved at the last focus loss counts unless the message line has the focus now;
    // clicking a palette button may have taken it away.
    Selection selection = m_messageSelection;
    if (m_message->hasFocus()) {
        if (m_message->hasSelectedText())
            selection = {int(m_message->selectionStart()), int(m_message->selectedText().size())};
        else
            selection = {m_message->cursorPosition(), 0};
    }
    const int size = int(m_message->text().size());
    // The text can be shorter than when the position was saved: start 8 and length 3 in a text of
    // 5 become 5 and 0. Start comes first, as the limit for the length depends on it and must not
    // be negative.
    selection.start = std::clamp(selection.start, 0, size);
    selection.length = std::clamp(selection.length, 0, size - selection.start);
    return selection;
}

void Form1::setMessage(const QString& text, int caret)
{
    m_message->setText(text);
    // After setText, which moves the caret to the end.
    m_message->setCursorPosition(caret);
    // Keeps the next palette click in step without the focus: after an insertion at 1 the next
    // character goes in at 2.
    m_messageSelection = {caret, 0};
}

} // namespace kelvaro
