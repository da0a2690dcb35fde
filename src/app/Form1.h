// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>
#include <array>
#include <functional>
#include <memory>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace kelvaro {

class Boxes;
class SettingsStore;
class StatusBar;
class StatusBarPanels;
struct SharedState;

// The main window: pick the message centre and the destination number,
// compose the message on the keyboard or the character palette, send.
class Form1 : public QWidget
{
    Q_OBJECT

public:
    // The windows this one opens, set by whoever assembles the program.
    // Each gets this window; an empty one opens nothing.
    struct Openers
    {
        // Modeless: returns at once. Called after this window is hidden;
        // the connection window shows it again when the call has ended.
        std::function<void(Form1&)> showConnectionWindow;
        // Modal: return when the window has closed.
        std::function<void(Form1&)> execSettingsDialog;
        std::function<void(Form1&)> execAboutBox;
    };

    static constexpr int kPaletteButtons = 50;
    // The command buttons along the bottom, by their index in Command1.
    enum class Command1Button { Send, Settings, Exit, VersionInfo };
    static constexpr int kCommand1Buttons = 4;

    // Loading runs here: centring, the first-run settings and the stored
    // message centre.
    Form1(SharedState& state, SettingsStore& store, Boxes& boxes, Openers openers = {},
          QWidget* parent = nullptr);
    ~Form1() override;

    void setOpeners(Openers openers) { m_openers = std::move(openers); }

    StatusBar& statusBar() const { return *m_sbar; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct Selection
    {
        int start = 0;
        int length = 0;
    };

    void createControls();
    void arrangeTabOrder();
    void Form_Load();
    void Form_Activate();
    void Position_Click();
    void CharPalet_Click(int index);
    void Command_Click(int index);
    void BS_Click();
    void Command2_Click();
    void Command1_Click(int index);
    void SendDialNumber_GotFocus();
    // True when the key is dropped.
    bool SendDialNumber_KeyPress(const QKeyEvent& key);
    bool refusesCommittedText(const QString& text);

    // Activation runs once the window is shown or one of our modal windows
    // has closed, not when focus moves inside it or comes back from
    // another program.
    void requestActivate();
    void runPendingActivate();

    Selection messageSelection() const;
    void setMessage(const QString& text, int caret);

    SharedState& m_state;
    SettingsStore& m_store;
    Boxes& m_boxes;
    Openers m_openers;

    QGroupBox* m_frame2 = nullptr;
    QGroupBox* m_frame4 = nullptr;
    QGroupBox* m_frame5 = nullptr;
    QGroupBox* m_frame6 = nullptr;
    QGroupBox* m_frame11 = nullptr;
    QComboBox* m_position = nullptr;
    QComboBox* m_sendDialNumber = nullptr;
    QLineEdit* m_message = nullptr;
    QPushButton* m_command2 = nullptr;
    std::array<QRadioButton*, 3> m_charPalet{};
    std::array<QPushButton*, kPaletteButtons> m_command{};
    QPushButton* m_bs = nullptr;
    std::array<QPushButton*, kCommand1Buttons> m_command1{};
    StatusBar* m_sbar = nullptr;
    std::unique_ptr<StatusBarPanels> m_panels;

    // The message box's selection as it was when it lost the focus; a
    // palette click replaces it.
    Selection m_messageSelection;
    bool m_activatePending = false;
};

} // namespace kelvaro
