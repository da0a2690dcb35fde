// SPDX-License-Identifier: GPL-3.0-or-later
#include "about/Form3.h"

#include "KelvaroVersion.h"
#include "about/ProgramStarter.h"
#include "about/Registry.h"
#include "about/SystemInfoStarter.h"
#include "about/VersionText.h"
#include "state/SharedState.h"
#include "ui/Boxes.h"
#include "ui/FrameLook.h"
#include "ui/GothicFonts.h"
#include "ui/Twips.h"

#ifdef Q_OS_WIN
#include "about/WindowsRegistry.h"
#endif

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

namespace kelvaro {

namespace {

constexpr int kClientWidth = 5775;
constexpr int kClientHeight = 3390;
constexpr int kIconSize = 540;
constexpr int kContactFrameWidth = 3855;

QLabel* label(QWidget* parent, const QString& text, const QString& name, qreal pointSize)
{
    auto* result = new QLabel(text, parent);
    result->setObjectName(name);
    result->setFont(pGothicFont(pointSize));
    return result;
}

void setTextColour(QLabel* label, const QColor& colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

std::unique_ptr<Registry> platformRegistry()
{
#ifdef Q_OS_WIN
    return std::make_unique<WindowsRegistry>();
#else
    return nullptr; // no registry here: the tool is looked for on PATH
#endif
}

} // namespace

Form3::Form3(SharedState& state, Boxes& boxes, QWidget* parent)
    : QDialog(parent), m_state(state), m_boxes(boxes), m_ownRegistry(platformRegistry()),
      m_ownPrograms(std::make_unique<SystemProgramStarter>()),
      m_ownSysInfo(std::make_unique<SystemInfoStarter>(m_ownRegistry.get(), *m_ownPrograms)),
      m_sysInfo(*m_ownSysInfo)
{
    createControls();
    applyFrameLook(this);
    Form_Load();
}

Form3::Form3(SharedState& state, Boxes& boxes, SystemInfoStarter& sysInfo, QWidget* parent)
    : QDialog(parent), m_state(state), m_boxes(boxes), m_sysInfo(sysInfo)
{
    createControls();
    applyFrameLook(this);
    Form_Load();
}

Form3::~Form3() = default;

void Form3::createControls()
{
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowIcon(QApplication::windowIcon());
    setFont(pGothicFont(9));
    setFixedSize(twipsToPixels(kClientWidth, this), twipsToPixels(kClientHeight, this));

    // The buttons come first in the tab order, the back button first of all.
    cmdOK = new QPushButton(QStringLiteral("戻る(&B)"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    placeInTwips(cmdOK, 4080, 1920, 1575, 375);
    cmdSysInfo = new QPushButton(QStringLiteral("ｼｽﾃﾑ情報(&S)..."), this);
    cmdSysInfo->setObjectName(QStringLiteral("cmdSysInfo"));
    placeInTwips(cmdSysInfo, 4080, 2520, 1575, 375);
    QWidget::setTabOrder(cmdOK, cmdSysInfo);

    auto* frame1 = new QGroupBox(this);
    frame1->setObjectName(QStringLiteral("Frame1"));
    placeInTwips(frame1, 120, 120, 5535, 1215);
    auto* picIcon = new QLabel(frame1);
    picIcon->setObjectName(QStringLiteral("picIcon"));
    placeInTwips(picIcon, 240, 360, kIconSize, kIconSize);
    picIcon->setPixmap(QApplication::windowIcon().pixmap(picIcon->size()));
    auto* lblTitle = label(frame1, QStringLiteral("Kelvaro"), QStringLiteral("lblTitle"), 18);
    setTextColour(lblTitle, Qt::blue);
    placeInTwips(lblTitle, 840, 360, 4605, 360);
    lblVersion = label(frame1, QStringLiteral("Version 1.1"), QStringLiteral("lblVersion"), 12);
    setTextColour(lblVersion, Qt::red);
    placeInTwips(lblVersion, 840, 720, 4605, 225);

    auto* frame2 = new QGroupBox(this);
    frame2->setObjectName(QStringLiteral("Frame2"));
    // A little wider than the system's own, so that the copyright line fits
    // in the proportional Gothic fonts of every platform.
    placeInTwips(frame2, 120, 1440, kContactFrameWidth, 1815);
    struct Line
    {
        const char* name;
        QString text;
        int top;
    };
    const Line lines[] = {
        {"Label1_0", QStringLiteral("不具合報告・ご質問・ご意見・ご要望などは"), 240},
        {"Label1_1", QStringLiteral("ご遠慮なく下記電子メールまでどうぞ"), 480},
        {"Label1_3", QStringLiteral("bugs@kelvaro.example"), 840},
        {"Label1_2", QStringLiteral("support@kelvaro.example"), 1080},
        {"Label3", QStringLiteral("Copyright (C) 2026 Kelvaro contributors"), 1440},
    };
    for (const Line& line : lines) {
        QLabel* text = label(frame2, line.text, QString::fromLatin1(line.name), 9.75);
        placeInTwips(text, 120, line.top, kContactFrameWidth - 180, 255);
    }

    connect(cmdOK, &QPushButton::clicked, this, &QDialog::close);
    connect(cmdSysInfo, &QPushButton::clicked, this, &Form3::StartSysInfo);
}

void Form3::Form_Load()
{
    centreOnScreen(this);
    lblVersion->setText(
        versionText(KELVARO_VERSION_MAJOR, KELVARO_VERSION_MINOR, KELVARO_VERSION_REVISION));
}

void Form3::StartSysInfo()
{
    if (m_sysInfo.start())
        return;
    m_state.BoxAnswer =
        m_boxes.show(QString(), QStringLiteral("現時点ではｼｽﾃﾑ情報を使用できません"), BoxIcon::None,
                     BoxButtons::Ok);
}

} // namespace kelvaro
