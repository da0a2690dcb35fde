// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <array>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kelvaro {

class BoxTextValidator;
class Boxes;
class ChoiceList;
class SettingsStore;
struct SettingKey;
struct SharedState;

// The settings dialog. It has no OK or cancel: every change is written to
// the store the moment it is made, and its one button only closes it.
// Selections, checks and texts the load puts into the controls raise the
// controls' handlers as a user's change would, so the load writes what it
// shows; the line-kind handler offers the wait-time reset only once the
// dialog is shown (DialogReady -1).
//
// The main window sets DialogReady to 0, creates the dialog and runs it
// with exec(); the dialog is discarded when it closes.
class Form4 : public QDialog
{
    Q_OBJECT

public:
    Form4(SharedState& state, SettingsStore& store, Boxes& boxes, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void createControls();
    void arrangeTabOrder();
    void Form_Load();
    void Form_Activate();
    void LoadDialogSettings();

    void PortNumber_Click();
    void DialKind_Click();
    // The wait-time reset offered for the line kind the user settled on.
    void offerWaitTimeReset(int kind);
    void ISDN_Click();
    void OutSideCall_Change();
    void AddAT_Change(int index);
    void Command2_Click(int index);
    void Section_Change(int index);
    void Command1_Click();
    void PortDevice_Change();
    void showPortDevice();

    QString read(const SettingKey& setting);
    void write(const SettingKey& setting, const QString& value);

    SharedState& m_state;
    SettingsStore& m_store;
    Boxes& m_boxes;
    bool m_showingPortDevice = false;

    QLabel* m_label3 = nullptr;
    QLabel* m_label4 = nullptr;
    QGroupBox* m_frame1 = nullptr;
    QComboBox* m_portNumber = nullptr;
    QGroupBox* m_frame3 = nullptr;
    ChoiceList* m_dialKind = nullptr;
    QGroupBox* m_frame5 = nullptr;
    QLineEdit* m_outSideCall = nullptr;
    QGroupBox* m_frame4 = nullptr;
    QGroupBox* m_frame2 = nullptr;
    QCheckBox* m_isdn = nullptr;
    QGroupBox* m_frame6 = nullptr;
    std::array<QLineEdit*, 2> m_addAT{};
    std::array<QPushButton*, 2> m_command2{};
    QGroupBox* m_frame7 = nullptr;
    QLabel* m_label1 = nullptr;
    std::array<QGroupBox*, 5> m_frame8{};
    std::array<QLineEdit*, 6> m_section{}; // members 1 to 5
    // What the filtered boxes take when the text comes without a key press.
    BoxTextValidator* m_outSideCallText = nullptr;
    std::array<BoxTextValidator*, 2> m_addATText{};
    std::array<BoxTextValidator*, 6> m_sectionText{};
    std::array<QLabel*, 5> m_label2{};
    QPushButton* m_command1 = nullptr;
    // Device behind the chosen COM port.
    QGroupBox* m_deviceFrame = nullptr;
    QLabel* m_devicePort = nullptr;
    QComboBox* m_portDevice = nullptr;
};

} // namespace kelvaro
