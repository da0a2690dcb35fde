// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <memory>

class QLabel;
class QPushButton;

namespace kelvaro {

class Boxes;
class ProgramStarter;
class Registry;
class SystemInfoStarter;
struct SharedState;

// The about box: name, version, where to write, and a button that starts
// the system's system-information tool. Enter and Esc close it.
//
// The main window creates it and runs it with exec(); it is discarded when
// it closes.
class Form3 : public QDialog
{
    Q_OBJECT

public:
    // With this system's registry (if any), file system and program start.
    Form3(SharedState& state, Boxes& boxes, QWidget* parent = nullptr);
    // With the given way to find and start the tool (tests).
    Form3(SharedState& state, Boxes& boxes, SystemInfoStarter& sysInfo, QWidget* parent = nullptr);
    ~Form3() override;

    // Starts the system-information tool or tells that there is none.
    void StartSysInfo();

private:
    void createControls();
    void Form_Load();

    SharedState& m_state;
    Boxes& m_boxes;
    std::unique_ptr<Registry> m_ownRegistry;
    std::unique_ptr<ProgramStarter> m_ownPrograms;
    std::unique_ptr<SystemInfoStarter> m_ownSysInfo;
    SystemInfoStarter& m_sysInfo;

    QLabel* m_lblVersion = nullptr;
    QPushButton* m_cmdOK = nullptr;
    QPushButton* m_cmdSysInfo = nullptr;
};

} // namespace kelvaro
