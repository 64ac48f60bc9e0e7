#include "app/BLDCApp.h"

#include "app/BLDCSheet.h"
#include "app/ReplaySession.h"
#include "app/StartupMessages.h"
#include "files/RegularFile.h"
#include "files/TextFile.h"
#include "params/BLDCParameters.h"
#include "platform/Message.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "res/Strings.h"


CBLDCApp theApp;
CBLDCParameters theParameters;

bool CBLDCApp::InitInstance()
{
    Run(theParameters);
    return false;
}

namespace {

// The last file, when it can be read; otherwise the built-in defaults (those of
// `torquell-cli generate --defaults`) and a box that says so. A set left as constructed (COM0,
// no states, PWM 0, no folder) would be of no use.
void LoadLastFile(CBLDCParameters& set, const QString& last)
{
    QByteArray content;
    QString reason;
    if (last.isEmpty() || RegularFile::Read(last, RegularFile::kParameterFileCap, content, reason)) {
        // Load names the set after the file once it has read it.
        set.m_strFileName.clear();
        set.Load(last);
        if (last.isEmpty() || set.m_strFileName == last)
            return;
        reason.clear(); // gone since: Load has told why
    }
    set.LoadContent(QByteArray());
    set.m_strFileName.clear();
    const QString why = reason.isEmpty() ? QString() : reason + QLatin1Char('\n');
    Msg::Show(QStringLiteral("Cannot open %1 file for reading !\n%2"
                             "The parameters start from the built-in defaults; Save keeps them in a file.")
                  .arg(last, why),
              QStringLiteral("Error !"), Msg::Ok | Msg::IconWarning);
}

} // namespace

int CBLDCApp::Run(CBLDCParameters& set)
{
    const QString lastFilename = QLatin1String(Profile::kLastFilename);
    // What start-up has to tell (a last file that is gone, a port that cannot be opened) is
    // told once the sheet is on screen.
    CStartupMessages startupMessages;
    // What a killed run left where the sheet writes as it starts (the traces) is set right.
    // Folders it only reads (the last file's, the one the file names) wait for a Save or a
    // Generate there: a file that is only read never changes another.
    CTextFile::RecoverAndTell(Paths::TraceFolder());
    LoadLastFile(set, Profile::GetString(QString(), lastFilename));
    CBLDCSheet sheet(set);
    startupMessages.ReleaseWhenShown(&sheet);
    const int result = sheet.exec();
    if (result == QDialog::Accepted)
        Profile::WriteString(QString(), lastFilename, set.m_strFileName);
    return result;
}

bool CBLDCApp::Replay(CBLDCParameters& set, const QString& path, double speed)
{
    RunFile run;
    QString error;
    if (!CReplaySession::LoadRun(path, set, run, &error)) {
        Msg::Show(QStringLiteral("The run cannot be replayed: %1").arg(error), Res::AppName(), Msg::Ok | Msg::IconError);
        return false;
    }
    CStartupMessages startupMessages;
    CBLDCSheet sheet(set);
    CReplaySession session(sheet, std::move(run), path, speed);
    startupMessages.ReleaseWhenShown(&sheet);
    session.Start();
    sheet.exec();
    return true;
}
