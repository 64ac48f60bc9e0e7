#include "app/BLDCApp.h"

#include "app/BLDCSheet.h"
#include "app/ReplaySession.h"
#include "app/StartupMessages.h"
#include "params/BLDCParameters.h"
#include "platform/Message.h"
#include "platform/Profile.h"
#include "res/Strings.h"

CBLDCApp theApp;
CBLDCParameters theParameters;

bool CBLDCApp::InitInstance()
{
    Run(theParameters);
    return false;
}

int CBLDCApp::Run(CBLDCParameters& set)
{
    const QString lastFilename = QLatin1String(Profile::kLastFilename);
    set.m_strFileName = Profile::GetString(QString(), lastFilename);
    set.Load(set.m_strFileName);
    // A port that cannot be opened at start-up is told once the sheet is on screen.
    CStartupMessages startupMessages;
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
