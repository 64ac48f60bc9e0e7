#include "app/BLDCApp.h"

#include "app/BLDCSheet.h"
#include "app/StartupMessages.h"
#include "params/BLDCParameters.h"
#include "platform/Profile.h"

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
