#include "app/BLDCApp.h"

#include "app/BLDCSheet.h"
#include "app/StartupMessages.h"
#include "params/BLDCParameters.h"
#include "platform/Profile.h"

CBLDCApp theApp;
CBLDCParameters theParameters;

bool CBLDCApp::InitInstance()
{
    const QString lastFilename = QLatin1String(Profile::kLastFilename);
    theParameters.m_strFileName = Profile::GetString(QString(), lastFilename);
    theParameters.Load(theParameters.m_strFileName);
    {
        // A port that cannot be opened at start-up is told once the sheet is on screen.
        CStartupMessages startupMessages;
        CBLDCSheet sheet(theParameters);
        startupMessages.ReleaseWhenShown(&sheet);
        if (sheet.exec() == QDialog::Accepted)
            Profile::WriteString(QString(), lastFilename, theParameters.m_strFileName);
    }
    return false;
}
