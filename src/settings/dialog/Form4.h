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

class Boxes;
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
public:
    Form4(SharedState& state, SettingsStore& store, Boxes& boxes, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void createControls();
    void setTabOrder();
    void Form_Load();
    void Form_Activate();
    void LoadDialogSettings();

    void PortNumber_Click();
    void DialKind_Click();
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

    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QGroupBox* Frame1 = nullptr;
    QComboBox* PortNumber = nullptr;
    QGroupBox* Frame3 = nullptr;
    QComboBox* DialKind = nullptr;
    QGroupBox* Frame5 = nullptr;
    QLineEdit* OutSideCall = nullptr;
    QGroupBox* Frame4 = nullptr;
    QGroupBox* Frame2 = nullptr;
    QCheckBox* ISDN = nullptr;
    QGroupBox* Frame6 = nullptr;
    std::array<QLineEdit*, 2> AddAT{};
    std::array<QPushButton*, 2> Command2{};
    QGroupBox* Frame7 = nullptr;
    QLabel* Label1 = nullptr;
    std::array<QGroupBox*, 5> Frame8{};
    std::array<QLineEdit*, 6> Section{}; // members 1 to 5
    std::array<QLabel*, 5> Label2{};
    QPushButton* Command1 = nullptr;
    // Device behind the chosen COM port.
    QGroupBox* m_deviceFrame = nullptr;
    QLabel* m_devicePort = nullptr;
    QComboBox* m_portDevice = nullptr;
};

} // namespace kelvaro
