#include "app/BLDCApp.h"

#include "app/BLDCSheet.h"
#include "params/BLDCParameters.h"
#include "platform/Profile.h"

CBLDCApp theApp;

bool CBLDCApp::InitInstance()
{
    const QString lastFilename = QLatin1String(Profile::kLastFilename);
    theParameters.m_strFileName = Profile::GetString(QString(), lastFilename);
    theParameters.Load(theParameters.m_strFileName);
    {
        CBLDCSheet sheet;
        if (sheet.exec() == QDialog::Accepted)
            Profile::WriteString(QString(), lastFilename, theParameters.m_strFileName);
    }
    return false;
}
