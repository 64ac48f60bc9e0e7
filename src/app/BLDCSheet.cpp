#include "app/BLDCSheet.h"

#include "app/AboutDlg.h"
#include "app/CommandKeys.h"
#include "app/FoldersDialog.h"
#include "app/SheetUndo.h"
#include "app/StopShortcut.h"
#include "link/BoardLink.h"
#include "link/MotorLink.h"
#include "link/ui/MainPage.h"
#include "motor/ui/MotorPropertiesPage.h"
#include "params/BLDCParameters.h"
#include "platform/ui/DialogBuilder.h"
#include "platform/ui/FirstShow.h"
#include "platform/ui/WindowMessages.h"
#include "record/ui/LinkMonitorWindow.h"
#include "res/Pictures.h"
#include "res/Resource.h"
#include "res/Strings.h"
#include "system/ui/SystemPropertiesPage.h"
#include "telemetry/ui/TelemetryWindow.h"

#include <QContextMenuEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShowEvent>
#include <QTabWidget>

namespace {
constexpr int kTimerPeriodMs = 100;

} // namespace

CBLDCSheet::CBLDCSheet(CBLDCParameters& parameters, QWidget* parent)
    : QDialog(parent)
    , m_parameters(parameters)
{
    setWindowTitle(Res::LoadString(Res::IDS_SHEET_CAPTION));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    m_hIcon = Res::LoadIcon(Res::IDR_MAINFRAME);

    BuildPages();
    BuildToolWindows();
    LayOutSheet();
    BuildCommandColumn();
    BuildKeys();
    InstallDownloadHook();
}

void CBLDCSheet::BuildPages()
{
    m_pMainPage = new CBLDCMainPage(m_parameters);
    m_pMotorPage = new CBLDCMotorPropertiesPage(m_parameters);
    m_pSystemPage = new CBLDCSystemPropertiesPage(m_parameters);
    m_pSystemPage->SetDiagnosisState(false, 0, 0, 0);

    // Everything sits on one surface inside a frameless scroll area. It shows whole wherever the
    // screen has room for it; a smaller screen scrolls it, every control at its place.
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setWidgetResizable(false);
    m_content = new QWidget;
    m_scroll->setWidget(m_content);

    m_tabs = new QTabWidget(m_content);
    m_tabs->setUsesScrollButtons(false);
    for (CPropertyPage* page : std::initializer_list<CPropertyPage*>{m_pMainPage, m_pSystemPage, m_pMotorPage})
        m_tabs->addTab(page, page->Caption());

    // The Main page shows what its link decodes itself; the other pages hear it from here.
    const CMotorLink* link = m_pMainPage->BoardLink().Link();
    connect(link, &CMotorLink::DiagnosisStateReported, m_pSystemPage, &CBLDCSystemPropertiesPage::SetDiagnosisState);
    connect(link, &CMotorLink::RecordFlagsReceived, m_pMotorPage, [page = m_pMotorPage](const QByteArray& flags) {
        page->SetRecordFlags(reinterpret_cast<const uint8_t*>(flags.constData()), int(flags.size()));
    });
    connect(link, &CMotorLink::RecordedCurveReceived, m_pMotorPage, [page = m_pMotorPage](const QList<uint16_t>& steps) {
        page->AddRecordedCurve(steps.constData(), int(steps.size()));
    });
}

void CBLDCSheet::BuildToolWindows()
{
    CBoardLink& boardLink = m_pMainPage->BoardLink();
    m_pLinkMonitor = new CLinkMonitorWindow(boardLink, m_parameters, this);
    // The same key from the monitor puts it away again.
    AddWindowKey(CLinkMonitorWindow::Key(), m_pLinkMonitor, &CBLDCSheet::OnLinkMonitor);
    connect(m_pMainPage, &CBLDCMainPage::LinkMonitorClicked, this, &CBLDCSheet::OnLinkMonitor);

    // Recording from now on, whether it shows or not; its key puts it away again too.
    m_pTelemetry = new CTelemetryWindow(boardLink, m_parameters, this);
    AddWindowKey(CTelemetryWindow::Key(), m_pTelemetry, &CBLDCSheet::OnTelemetry);
    connect(m_pLinkMonitor, &CLinkMonitorWindow::TelemetryClicked, this, &CBLDCSheet::OnTelemetry);
}

void CBLDCSheet::LayOutSheet()
{
    // Property sheet metrics in dialog units of the pages' font: 7 around the tabs, OK and
    // Cancel (50 x 14) at the bottom right, 4 apart.
    CDialogBuilder units;
    units.UseFont(8);
    const QRect margin = units.MapDialogRect(7, 7, 50, 14);
    const QSize tabs = m_tabs->sizeHint();
    m_tabs->setGeometry(margin.x(), margin.y(), tabs.width(), tabs.height());
    m_okButton = new QPushButton(tr("OK"), m_content);
    m_cancelButton = new QPushButton(tr("Cancel"), m_content);
    const int buttonsTop = margin.y() + tabs.height() + margin.y();
    const int gap = units.MapDialogSize(4, 0).width();
    const int right = margin.x() + tabs.width();
    m_cancelButton->setGeometry(right - margin.width(), buttonsTop, margin.width(), margin.height());
    m_okButton->setGeometry(right - 2 * margin.width() - gap, buttonsTop, margin.width(), margin.height());
    // No default button: Enter never closes the tool (keyPressEvent).
    // The free corner left of OK and Cancel, below every page.
    m_foldersButton = new QPushButton(tr("Folders..."), m_content);
    m_foldersButton->setObjectName(QStringLiteral("foldersButton"));
    m_foldersButton->setFocusPolicy(Qt::ClickFocus);
    m_foldersButton->setAutoDefault(false);
    m_foldersButton->setToolTip(tr("Where Generate writes and Reload T452 looks for firmware, where the traces go"));
    m_foldersButton->setGeometry(margin.x(), buttonsTop,
                                 qMax(margin.width(), m_foldersButton->sizeHint().width()), margin.height());
    connect(m_foldersButton, &QPushButton::clicked, this, &CBLDCSheet::OnFolders);
    // Beside it, in the same free corner.
    m_telemetryButton = new QPushButton(tr("Telemetry..."), m_content);
    m_telemetryButton->setObjectName(QStringLiteral("telemetryButton"));
    m_telemetryButton->setFocusPolicy(Qt::ClickFocus);
    m_telemetryButton->setAutoDefault(false);
    m_telemetryButton->setToolTip(tr("Speed, duty cycle and status over time, beside recorded runs (%1)")
                                      .arg(KeyText(CTelemetryWindow::Key())));
    m_telemetryButton->setGeometry(m_foldersButton->geometry().right() + 1 + gap, buttonsTop,
                                   qMax(margin.width(), m_telemetryButton->sizeHint().width()), margin.height());
    connect(m_telemetryButton, &QPushButton::clicked, this, &CBLDCSheet::OnTelemetry);
    connect(m_okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    m_sheetSize = QSize(right + margin.x(), buttonsTop + margin.height() + margin.y());
    m_buttonsTop = buttonsTop;
    m_okGap = gap;
    FitToScreen(m_sheetSize);
}

void CBLDCSheet::BuildCommandColumn()
{
    m_pLoadButton = AddButton("Load", 30);
    m_pSaveButton = AddButton("Save", 60);
    m_pGenerateButton = AddButton("Generate", 90);
    m_pResetButton = AddButton("Reset", 165);
    m_pStartButton = AddButton("Start", 195);
    m_pReloadButton = AddButton("Reload T452", 270);
    m_pAboutButton = AddButton("About", 345);
    connect(m_pLoadButton, &QPushButton::clicked, this, &CBLDCSheet::OnLoad);
    connect(m_pSaveButton, &QPushButton::clicked, this, &CBLDCSheet::OnSave);
    connect(m_pGenerateButton, &QPushButton::clicked, this, &CBLDCSheet::OnGenerateCode);
    connect(m_pResetButton, &QPushButton::clicked, this, &CBLDCSheet::OnReset);
    connect(m_pStartButton, &QPushButton::clicked, this, &CBLDCSheet::OnStart);
    connect(m_pReloadButton, &QPushButton::clicked, this, &CBLDCSheet::OnReloadFirmware);
    connect(m_pAboutButton, &QPushButton::clicked, this, &CBLDCSheet::OnAbout);
}

CBLDCSheet::~CBLDCSheet()
{
    m_stopShortcut.reset();
    m_commandKeys.reset();
    m_undo.reset();
    // The monitor follows the Main page's link, and ends a recording on it: it goes before it.
    delete m_pLinkMonitor;
    m_pLinkMonitor = nullptr;
    delete m_pTelemetry;
    m_pTelemetry = nullptr;
    // The pages go first: the Main page's control must not report to a half-destroyed sheet.
    delete m_tabs;
    m_tabs = nullptr;
}

QPushButton* CBLDCSheet::AddButton(const char* text, int top)
{
    auto* button = new QPushButton(QString::fromLatin1(text), m_content);
    // No tab stop: the keyboard walks the pages and OK/Cancel only.
    button->setFocusPolicy(Qt::ClickFocus);
    button->setAutoDefault(false);
    button->setFont(QGuiApplication::font());
    button->setGeometry(QRect(QPoint(m_sheetSize.width() + 5, top), kButtonSize));
    button->hide(); // the buttons appear with the widened window
    return button;
}

QPushButton* CBLDCSheet::Button(int id) const
{
    switch (id) {
    case ID_LOAD: return m_pLoadButton;
    case ID_SAVE: return m_pSaveButton;
    case ID_RESET: return m_pResetButton;
    case ID_START: return m_pStartButton;
    case ID_GENERATE_CODE: return m_pGenerateButton;
    case ID_ABOUT: return m_pAboutButton;
    case ID_RELOAD_FIRMWARE: return m_pReloadButton;
    default: return nullptr;
    }
}

void CBLDCSheet::showEvent(QShowEvent* event)
{
    if (FirstShow(event, m_bInitDone))
        OnInitDialog();
    QDialog::showEvent(event);
}

void CBLDCSheet::OnInitDialog()
{
    setWindowIcon(m_hIcon);
    m_nTimer = startTimer(kTimerPeriodMs);
    FitToScreen(QSize(m_sheetSize.width() + kExtraWidth, m_sheetSize.height()));
    for (QPushButton* button : {m_pLoadButton, m_pSaveButton, m_pGenerateButton, m_pResetButton, m_pStartButton,
                                m_pReloadButton, m_pAboutButton})
        button->show();
    // No button of the sheet or its pages becomes the default: Enter presses only the button
    // that has the focus (keyPressEvent).
    for (QPushButton* button : m_content->findChildren<QPushButton*>())
        button->setAutoDefault(false);
    if (const QScreen* screen = this->screen()) {
        const QRect room = screen->availableGeometry();
        QRect frame = geometry();
        frame.moveCenter(room.center());
        // A sheet as large as the screen's room keeps the whole window, frame and all, on screen.
        const QSize outer = size().grownBy(FrameMargins());
        const QPoint last(qMax(room.left(), room.right() + 1 - outer.width()),
                          qMax(room.top(), room.bottom() + 1 - outer.height()));
        move(qBound(room.left(), frame.left(), last.x()), qBound(room.top(), frame.top(), last.y()));
    }
    SetTitleFromFile();
}

void CBLDCSheet::SetTitleFromFile()
{
    // The file's name; the platform adds the program's name. No file: the program's name only.
    // "[*]" becomes the modified marker while the set is not the file's.
    const QString& file = m_parameters.m_strFileName;
    setWindowFilePath(file);
    setWindowTitle((file.isEmpty() ? QString() : QFileInfo(file).fileName()) + QStringLiteral("[*]"));
    setWindowModified(m_parameters.m_bModified);
}

void CBLDCSheet::RefreshPages()
{
    m_pMainPage->RefreshDirection();
    if (m_pSystemPage->IsInitialized())
        m_pSystemPage->RefreshControls();
    if (m_pMotorPage->IsInitialized())
        m_pMotorPage->RefreshControls();
    setWindowModified(m_parameters.m_bModified);
}

void CBLDCSheet::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_nTimer) {
        WindowMessage::Post(m_pMainPage, WM_MAIN_TICK);
        // Every way the set changes (an edit, the board's record, a Save) shows in the title.
        setWindowModified(m_parameters.m_bModified);
    }
    QDialog::timerEvent(event);
}

void CBLDCSheet::done(int result)
{
    // Either question can send the user back to the tool, with nothing lost: the save question
    // comes first, so that a Cancel there leaves a running motor running.
    if (!m_bDestroyed && m_parameters.m_bModified && !PromptSaveChanges())
        return;
    if (!m_bDestroyed && !PromptMotorRunning())
        return;
    DestroyWindow();
    QDialog::done(result);
}

void CBLDCSheet::keyPressEvent(QKeyEvent* event)
{
    // Enter never closes the tool: in an edit the value is taken already (as leaving the field
    // takes it), on a push button it presses that button, anywhere else it does nothing.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        auto* button = qobject_cast<QPushButton*>(focusWidget());
        if (button && button->isEnabled() && button->isVisible())
            button->click();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CBLDCSheet::DestroyWindow()
{
    // Runs once however the sheet closes, after the questions of done().
    if (m_bDestroyed)
        return;
    m_bDestroyed = true;
    if (m_nTimer) {
        killTimer(m_nTimer);
        m_nTimer = 0;
    }
    m_pMainPage->DestroyWindow();
}

void CBLDCSheet::OnLinkMonitor()
{
    m_pLinkMonitor->ShowBeside(this);
}

void CBLDCSheet::OnTelemetry()
{
    m_pTelemetry->ShowBeside(this);
}

void CBLDCSheet::OnAbout()
{
    CAboutDlg about(this);
    about.exec();
}

void CBLDCSheet::OnFolders()
{
    CFoldersDialog folders(m_parameters, this);
    folders.exec();
}

void CBLDCSheet::contextMenuEvent(QContextMenuEvent* event)
{
    // Reaches here from the free space of every page and of the sheet: the controls that have a
    // menu of their own (the edits, the speed plot) keep it.
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("sheetMenu"));
    menu.addAction(tr("Folders..."), this, &CBLDCSheet::OnFolders);
    menu.exec(event->globalPos());
    event->accept();
}
