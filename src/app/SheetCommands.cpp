// The sheet's commands: the file commands (Load, Save, Generate), the motor's (Reset, Start,
// Reload T452 with its Download dialog) and the questions the sheet asks before it closes.
#include "app/BLDCSheet.h"

#include "app/SheetUndo.h"
#include "codegen/GenerateCode.h"
#include "download/ui/DownloadDialog.h"
#include "link/BoardLink.h"
#include "link/MotorCommands.h"
#include "link/ui/MainPage.h"
#include "params/BLDCParameters.h"
#include "params/SetChecks.h"
#include "platform/Message.h"
#include "platform/Paths.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/WindowMessages.h"
#include "protocol/Protocol.h"
#include "res/Strings.h"
#include "serial/PortCommand.h"
#include "system/ui/SystemPropertiesPage.h"

#include <QDir>
#include <QFileInfo>
#include <QTabWidget>

namespace {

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

} // namespace

void CBLDCSheet::InstallDownloadHook()
{
    // Reload T452 runs the Download dialog while the link has let go of the port; the Link box
    // says afterwards when the board was left with a partial image.
    m_pMainPage->BoardLink().Commands().SetDownloadHook([this] {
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
    // The download dialog runs inside ReloadFirmware (InstallDownloadHook), while the link's
    // port is closed. From the stop on, the stop key says what Reload did instead of opening
    // the port again under it.
    RunPortCommand([this] {
        m_bReloading = true;
        const std::unique_ptr<bool, void (*)(bool*)> done(&m_bReloading, [](bool* reloading) { *reloading = false; });
        Commands().ReloadFirmware();
    });
}

