// SPDX-License-Identifier: GPL-3.0-or-later
#include "about/Form3.h"

#include "KelvaroVersion.h"
#include "about/ProgramStarter.h"
#include "about/Registry.h"
#include "about/SystemInfoStarter.h"
#include "about/VersionText.h"
#include "boxes/Boxes.h"
#include "state/SharedState.h"
#include "ui/Controls.h"
#include "ui/FrameLook.h"
#include "ui/GothicFonts.h"
#include "ui/TitleBar.h"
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

// Sizes are in twips, 1440 to the inch. At 96 dots an inch 15 of them make a pixel, so 5775 by
// 3390 is 385 by 226 pixels.
constexpr int kClientWidth = 5775;
constexpr int kClientHeight = 3390;
constexpr int kIconSize = 540;
// The width of the contact lines follows from this too. With its left edge at 120 the frame ends
// at 3975; a width of 3960 would touch the buttons at 4080.
constexpr int kContactFrameWidth = 3855;

QLabel* label(QWidget* parent, const QString& name, const QString& text, qreal pointSize)
{
    QLabel* result = makeLabel(parent, name, text);
    result->setFont(pGothicFont(pointSize));
    return result;
}

// The result may be null, and the first constructor passes it on to SystemInfoStarter as a null
// pointer.
std::unique_ptr<Registry> platformRegistry()
{
#ifdef Q_OS_WIN
    return std::make_unique<WindowsRegistry>();
#else
    return nullptr; // no registry here: the tool is looked for on PATH
#endif
}

} // namespace

// Builds a starter of its own. C++ initialises members in the order the class declares them, not
// the order written here, so the registry and the program starter must be declared before
// m_ownSysInfo, and that before m_sysInfo.
Form3::Form3(SharedState& state, Boxes& boxes, QWidget* parent)
    : QDialog(parent), m_state(state), m_boxes(boxes), m_ownRegistry(platformRegistry()),
      m_ownPrograms(std::make_unique<SystemProgramStarter>()),
      m_ownSysInfo(std::make_unique<SystemInfoStarter>(m_ownRegistry.get(), *m_ownPrograms)),
      m_sysInfo(*m_ownSysInfo)
{
    // The controls have to exist first, because Form_Load() writes to m_lblVersion.
    createControls();
    applyFrameLook(this);
    TitleBar::decorate(this, TitleBar::Close);
    Form_Load();
}

// Uses the caller's starter and builds none, so what the system information button starts can be
// decided from outside.
Form3::Form3(SharedState& state, Boxes& boxes, SystemInfoStarter& sysInfo, QWidget* parent)
    : QDialog(parent), m_state(state), m_boxes(boxes), m_sysInfo(sysInfo)
{
    createControls();
    applyFrameLook(this);
    TitleBar::decorate(this, TitleBar::Close);
    Form_Load();
}

// Defaulted here, where the types behind the unique_ptr members are complete, as deleting them
// requires.
Form3::~Form3() = default;

void Form3::createControls()
{
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報"));
    // CustomizeWindowHint drops the default title bar hints, so just the title and the close
    // button are asked for.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowIcon(QApplication::windowIcon());
    setFont(pGothicFont(9));
    setFixedSize(twipsToPixels(kClientWidth, this), twipsToPixels(kClientHeight, this));

    // The buttons come first in the tab order, the back button first of all.
    m_cmdOK = new QPushButton(QStringLiteral("戻る(&B)"), this);
    m_cmdOK->setObjectName(QStringLiteral("cmdOK"));
    m_cmdOK->setDefault(true);
    placeInTwips(m_cmdOK, 4080, 1920, 1575, 375);
    m_cmdSysInfo = new QPushButton(QStringLiteral("ｼｽﾃﾑ情報(&S)..."), this);
    m_cmdSysInfo->setObjectName(QStringLiteral("cmdSysInfo"));
    placeInTwips(m_cmdSysInfo, 4080, 2520, 1575, 375);
    QWidget::setTabOrder(m_cmdOK, m_cmdSysInfo);

    QGroupBox* frame1 = makeFrame(this, QStringLiteral("Frame1"));
    placeInTwips(frame1, 120, 120, 5535, 1215);
    QLabel* picIcon = makeLabel(frame1, QStringLiteral("picIcon"), QString());
    placeInTwips(picIcon, 240, 360, kIconSize, kIconSize);
    // The label has to be placed before this, since its size decides how large a pixmap is
    // requested.
    picIcon->setPixmap(QApplication::windowIcon().pixmap(picIcon->size()));
    picIcon->setAccessibleName(QStringLiteral("Kelvaro のアイコン"));
    QLabel* lblTitle = label(frame1, QStringLiteral("lblTitle"), QStringLiteral("Kelvaro"), 18);
    setTextColour(lblTitle, Qt::blue);
    placeInTwips(lblTitle, 840, 360, 4605, 360);
    // Form_Load() replaces this text before the constructor ends.
    m_lblVersion = label(frame1, QStringLiteral("lblVersion"), QStringLiteral("Version 1.1"), 12);
    setTextColour(m_lblVersion, Qt::red);
    placeInTwips(m_lblVersion, 840, 720, 4605, 225);

    QGroupBox* frame2 = makeFrame(this, QStringLiteral("Frame2"));
    // 3855 twips instead of the layout's 3735, so that the copyright line
    // fits in the proportional Gothic fonts of every platform; the frame
    // still ends left of the buttons (4080).
    placeInTwips(frame2, 120, 1440, kContactFrameWidth, 1815);
    struct Line
    {
        const char* name;
        QString text;
        int top;
    };
    // The tops place the lines, not the numbers in their names: Label1[3] at 840 stands above
    // Label1[2] at 1080. The last line ends at 1440 + 255 = 1695, within the frame's height of
    // 1815.
    const Line lines[] = {
        {"Label1[0]", QStringLiteral("不具合報告・ご質問・ご意見・ご要望などは"), 240},
        {"Label1[1]", QStringLiteral("ご遠慮なく下記電子メールまでどうぞ"), 480},
        {"Label1[3]", QStringLiteral("bugs@kelvaro.example"), 840},
        {"Label1[2]", QStringLiteral("support@kelvaro.example"), 1080},
        {"Label3", QStringLiteral("Copyright (C) 2026 Kelvaro contributors"), 1440},
    };
    for (const Line& line : lines) {
        QLabel* text = label(frame2, QString::fromLatin1(line.name), line.text, 9.75);
        // Starting at 120 and 180 narrower than the frame, each line ends 60 twips before its
        // right edge.
        placeInTwips(text, 120, line.top, kContactFrameWidth - 180, 255);
    }

    showFocusFrameFromTheStart(this);
    connect(m_cmdOK, &QPushButton::clicked, this, &QDialog::close);
    connect(m_cmdSysInfo, &QPushButton::clicked, this, &Form3::StartSysInfo);
}

void Form3::Form_Load()
{
    // Centring relies on the fixed size that createControls() has set.
    centreOnScreen(this);
    const QString version =
        versionText(KELVARO_VERSION_MAJOR, KELVARO_VERSION_MINOR, KELVARO_VERSION_REVISION);
    m_lblVersion->setText(version);
    // A screen reader reads a dialog's labels of three words or more when
    // it opens; the name alone and the bare version would be left out.
    m_lblVersion->setAccessibleName(QStringLiteral("Kelvaro ") + version);
}

void Form3::StartSysInfo()
{
    // A successful start shows nothing more and leaves this dialog open. On failure the user gets
    // a box, and its answer goes into the shared BoxAnswer.
    if (m_sysInfo.start())
        return;
    m_state.BoxAnswer =
        m_boxes.show(QString(), QStringLiteral("現時点ではｼｽﾃﾑ情報を使用できません"), BoxIcon::None,
                     BoxButtons::Ok);
}

} // namespace kelvaro
