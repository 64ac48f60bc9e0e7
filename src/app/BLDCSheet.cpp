#include "app/BLDCSheet.h"

#include "app/AboutDlg.h"
#include "app/CommandKeys.h"
#include "app/FoldersDialog.h"
#include "app/SheetUndo.h"
#include "app/StopShortcut.h"
#include "codegen/GenerateCode.h"
#include "download/ui/DownloadDialog.h"
#include "link/BoardLink.h"
#include "link/MotorCommands.h"
#include "link/MotorLink.h"
#include "link/ui/MainPage.h"
#include "motor/ui/MotorPropertiesPage.h"
#include "params/BLDCParameters.h"
#include "params/SetChecks.h"
#include "platform/Message.h"
#include "platform/Paths.h"
#include "platform/ui/DialogBuilder.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/WindowMessages.h"
#include "protocol/Protocol.h"
#include "record/ui/LinkMonitorWindow.h"
#include "res/Pictures.h"
#include "res/Resource.h"
#include "res/Strings.h"
#include "serial/PortCommand.h"
#include "system/ui/SystemPropertiesPage.h"
#include "telemetry/ui/TelemetryWindow.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QShowEvent>
#include <QTabWidget>

namespace {
constexpr int kTimerPeriodMs = 100;

// Where the Load dialog starts: the current file's folder, else among the example files.
QString LoadFolder(const QString& currentFile)
{
    if (!currentFile.isEmpty()) {
        const QFileInfo file(currentFile);
        if (file.absoluteDir().exists())
            return file.absolutePath();
    }
    const QString examples = Paths::ExamplesFolder();
    return QFileInfo(examples).isDir() ? examples : QString();
}

// A path as the user reads it: no doubled separator where a folder ending in one met the name.
QString CleanPath(const QString& path)
{
    return QDir::toNativeSeparators(QDir::cleanPath(path));
}

QString KeyText(const QKeySequence& key)
{
    return key.toString(QKeySequence::NativeText);
}

} // namespace

QKeySequence CBLDCSheet::LoadKey()
{
    return QKeySequence(Qt::CTRL | Qt::Key_O);
}

QKeySequence CBLDCSheet::SaveKey()
{
    return QKeySequence(Qt::CTRL | Qt::Key_S);
}

QKeySequence CBLDCSheet::GenerateKey()
{
    return QKeySequence(Qt::CTRL | Qt::Key_G);
}

QKeySequence CBLDCSheet::UndoKey()
{
    return QKeySequence(Qt::CTRL | Qt::Key_Z);
}

QKeySequence CBLDCSheet::RedoKey()
{
    return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z);
}

CBLDCSheet::CBLDCSheet(CBLDCParameters& parameters, QWidget* parent)
    : QDialog(parent)
    , m_parameters(parameters)
{
    setWindowTitle(Res::LoadString(Res::IDS_SHEET_CAPTION));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    m_hIcon = Res::LoadIcon(Res::IDR_MAINFRAME);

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
    CBoardLink& boardLink = m_pMainPage->BoardLink();
    const CMotorLink* link = boardLink.Link();
    connect(link, &CMotorLink::DiagnosisStateReported, m_pSystemPage, &CBLDCSystemPropertiesPage::SetDiagnosisState);
    connect(link, &CMotorLink::RecordFlagsReceived, m_pMotorPage, [page = m_pMotorPage](const QByteArray& flags) {
        page->SetRecordFlags(reinterpret_cast<const uint8_t*>(flags.constData()), int(flags.size()));
    });
    connect(link, &CMotorLink::RecordedCurveReceived, m_pMotorPage, [page = m_pMotorPage](const QList<uint16_t>& steps) {
        page->AddRecordedCurve(steps.constData(), int(steps.size()));
    });

    m_pLinkMonitor = new CLinkMonitorWindow(boardLink, m_parameters, this);
    // The same key from the monitor puts it away again.
    AddWindowKey(CLinkMonitorWindow::Key(), m_pLinkMonitor, &CBLDCSheet::OnLinkMonitor);
    connect(m_pMainPage, &CBLDCMainPage::LinkMonitorClicked, this, &CBLDCSheet::OnLinkMonitor);

    // Recording from now on, whether it shows or not; its key puts it away again too.
    m_pTelemetry = new CTelemetryWindow(boardLink, m_parameters, this);
    AddWindowKey(CTelemetryWindow::Key(), m_pTelemetry, &CBLDCSheet::OnTelemetry);
    connect(m_pLinkMonitor, &CLinkMonitorWindow::TelemetryClicked, this, &CBLDCSheet::OnTelemetry);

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

    // The file commands' keys work over every page; each button's tooltip names its key.
    m_commandKeys = std::make_unique<CCommandKeys>(this);
    m_commandKeys->Add(LoadKey(), [this] { OnLoad(); });
    m_commandKeys->Add(SaveKey(), [this] { OnSave(); });
    m_commandKeys->Add(GenerateKey(), [this] { OnGenerateCode(); });
    m_undo = std::make_unique<CSheetUndo>(m_parameters, m_content, [this] { RefreshPages(); });
    m_commandKeys->Add(UndoKey(), [this] { m_undo->Undo(); });
    m_commandKeys->Add(RedoKey(), [this] { m_undo->Redo(); });
    m_pLoadButton->setToolTip(tr("Load a parameter file (%1)").arg(KeyText(LoadKey())));
    m_pSaveButton->setToolTip(tr("Save the parameters to a file (%1)").arg(KeyText(SaveKey())));
    m_pGenerateButton->setToolTip(
        tr("Generate BLDC_Params.h and BLDC_Params.c in the Hex Files Location (%1)").arg(KeyText(GenerateKey())));

    // The motor can always be stopped from the keyboard: Tab reaches Reset, and the stop key
    // does what Reset does from every page and over the program's own dialogs.
    m_pResetButton->setFocusPolicy(Qt::StrongFocus);
    m_pResetButton->setToolTip(tr("Stop the motor (%1)").arg(CStopShortcut::Key().toString(QKeySequence::NativeText)));
    m_stopShortcut = std::make_unique<CStopShortcut>([this] { OnReset(); });

    // Reload T452 runs the Download dialog while the link has let go of the port; the Link box
    // says afterwards when the board was left with a partial image.
    boardLink.Commands().SetDownloadHook([this] {
        CDownloadDialog dialog(m_parameters, this);
        m_bDownloading = true;
        m_pDownload = &dialog;
        dialog.DoModal();
        m_pDownload = nullptr;
        m_bDownloading = false;
        switch (dialog.GetOutcome()) {
        case CDownloadDialog::Outcome::Complete: m_pMainPage->ShowPartialImage(false); break;
        case CDownloadDialog::Outcome::PartialImage: m_pMainPage->ShowPartialImage(true); break;
        case CDownloadDialog::Outcome::Untouched: break;
        }
    });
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

void CBLDCSheet::AddWindowKey(const QKeySequence& key, QWidget* window, void (CBLDCSheet::*show)())
{
    auto* shortcut = new QShortcut(key, this, nullptr, nullptr, Qt::ApplicationShortcut);
    connect(shortcut, &QShortcut::activated, this, [this, window, show] {
        if (window->isActiveWindow())
            window->hide();
        else
            (this->*show)();
    });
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
    if (!m_bInitDone && !event->spontaneous()) {
        m_bInitDone = true;
        OnInitDialog();
    }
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

bool CBLDCSheet::PromptMotorRunning()
{
    // A replay's status is a recording's: no board is there to stop.
    if (m_parameters.m_nMotorStatus != 1 || m_pMainPage->BoardLink().Comm().IsPlayback())
        return true;
    const int answer = Msg::Show(QStringLiteral("The motor is running. Stop it before closing?\n"
                                                "Yes stops the motor and closes, No closes and leaves it running, "
                                                "Cancel keeps Torquell open."),
                                 Res::AppName(), Msg::YesNoCancel | Msg::IconWarning);
    if (answer == Msg::IdNo)
        return true;
    if (answer != Msg::IdYes)
        return false;
    // Stays open when the stop cannot be sent: the user has seen why and decides again.
    bool sent = false;
    RunPortCommand([this, &sent] {
        Commands().StopMotor();
        sent = true;
    });
    return sent;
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

bool CBLDCSheet::PromptSaveChanges()
{
    // Cancel (also Escape and the box's close button) is the way back to the tool.
    const int answer = Msg::Show(QStringLiteral("You have made changes to the parameters, do you want to save it ?"),
                                 QStringLiteral("Save Parameters Change"), Msg::YesNoCancel | Msg::IconWarning);
    if (answer == Msg::IdNo)
        return true;
    if (answer != Msg::IdYes)
        return false;
    const QString path = FileDialogs::PromptSaveParameters(this, m_parameters.m_strFileName);
    if (!path.isEmpty()) {
        m_parameters.Save(path);
        // Save names the set after the file it could write.
        if (m_parameters.m_strFileName == path)
            m_undo->MarkSaved();
    }
    return true;
}

void CBLDCSheet::OnLoad()
{
    if (m_parameters.m_bModified && !PromptSaveChanges())
        return;
    const QString path = FileDialogs::PromptOpenParameters(this, LoadFolder(m_parameters.m_strFileName));
    if (!path.isEmpty()) {
        m_parameters.Load(path);
        m_undo->Restart();
        WindowMessage::Post(m_tabs->currentWidget(), WM_REFRESH_PAGE);
        // A file that loaded (Load names the set after it) may still hold values the firmware
        // cannot work with: each is listed with its range.
        if (m_parameters.m_strFileName == path) {
            const QString warning = Checks::LoadWarning(path, Checks::ForLoad(m_parameters));
            if (!warning.isEmpty())
                Msg::Show(warning, QLatin1String(Checks::kLoadWarningCaption), Msg::Ok | Msg::IconWarning);
        }
    }
    SetTitleFromFile();
}

void CBLDCSheet::OnSave()
{
    const QString path = FileDialogs::PromptSaveParameters(this, m_parameters.m_strFileName);
    if (!path.isEmpty()) {
        m_parameters.Save(path);
        if (m_parameters.m_strFileName == path)
            m_undo->MarkSaved();
        // The title names the file saved to (Save names the set after it when it could write).
        SetTitleFromFile();
    }
}

void CBLDCSheet::OnGenerateCode()
{
    if (CodeGen::GenerateCode(m_parameters))
        Msg::Show(QStringLiteral("Code Generated\n%1, %2")
                      .arg(CleanPath(CodeGen::HeaderPathIn(m_parameters.m_strHexFolder)),
                           CleanPath(CodeGen::SourcePathIn(m_parameters.m_strHexFolder)))
                      + Checks::GeneratedNotes(m_parameters),
                  Res::AppName(), Msg::Ok);
}

CMotorCommands& CBLDCSheet::Commands()
{
    return m_pMainPage->BoardLink().Commands();
}

QString CBLDCSheet::StoppedForDownloadText()
{
    return QStringLiteral("The motor was stopped before the download started. It cannot run during the download: "
                          "the board is in its loader.");
}

QString CBLDCSheet::DownloadEndedStopText(bool complete)
{
    if (complete)
        return QStringLiteral("The download is complete: the board runs its new firmware, and its motor is stopped. "
                              "Close the Download dialog to give the port back to the link.");
    return QStringLiteral("The download has ended and the motor is stopped. Close the Download dialog to give the "
                          "port back to the link.");
}

QString CBLDCSheet::ReloadQuestion()
{
    return QStringLiteral("The motor is running. Stop it and reload the firmware?");
}

void CBLDCSheet::OnReset()
{
    // The download holds the port; Reload stopped the motor before handing it over.
    if (m_bDownloading || m_bReloading) {
        // What the board does now: in its loader while blocks go (or once Reload has sent the
        // stop), else as the download left it.
        const bool ended = m_pDownload && m_pDownload->Ended();
        const bool complete = ended && m_pDownload->GetOutcome() == CDownloadDialog::Outcome::Complete;
        Msg::Show(ended ? DownloadEndedStopText(complete) : StoppedForDownloadText(), Res::AppName(),
                  Msg::Ok | Msg::IconInformation);
        return;
    }
    // A lost port that is back, or one that would not open before, is tried again at once.
    RunPortCommand([this] {
        m_pMainPage->BoardLink().EnsureOpen();
        Commands().StopMotor();
    });
    m_pSystemPage->SetDiagnosisState(false, 0, 0, 0);
}

void CBLDCSheet::OnStart()
{
    // A board left in its loader by a broken download would take the start for data.
    if (const QString refusal = m_pMainPage->BoardLink().StartRefusal(); !refusal.isEmpty()) {
        m_pMainPage->ShowPartialImage(true);
        Msg::Show(refusal, Res::AppName(), Msg::Ok | Msg::IconWarning);
        return;
    }
    RunPortCommand([this] {
        m_pMainPage->BoardLink().EnsureOpen();
        Commands().StartMotor();
    });
}

void CBLDCSheet::OnReloadFirmware()
{
    // A running motor is stopped only when the user says so; ReloadFirmware sends the stop in
    // any case before the port goes to the download.
    if (m_parameters.m_nMotorStatus == Protocol::kStatusRunning
        && Msg::Show(ReloadQuestion(), Res::AppName(), Msg::YesNo | Msg::IconWarning) != Msg::IdYes)
        return;
    // The download dialog runs inside ReloadFirmware (the hook set above), while the link's
    // port is closed. From the stop on, the stop key says what Reload did instead of opening
    // the port again under it.
    RunPortCommand([this] {
        m_bReloading = true;
        const std::unique_ptr<bool, void (*)(bool*)> done(&m_bReloading, [](bool* reloading) { *reloading = false; });
        Commands().ReloadFirmware();
    });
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
