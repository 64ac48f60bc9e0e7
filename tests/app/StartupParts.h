#pragma once

#include "app/BLDCSheet.h"
#include "app/StartupMessages.h"
#include "params/BLDCParameters.h"
#include "platform/Profile.h"

#include <QDialog>

// The program's start-up (CBLDCApp::InitInstance) made of the parts it is made of, on a
// parameter set of the test's own instead of the program's: the last file named in the profile
// is loaded, the sheet of the set runs modally with the start-up notices held until it is on
// screen, and OK remembers the file in the profile. Returns how the sheet ended. The program's
// own start-up is run as a process in StartupTest.
inline int RunStartup(CBLDCParameters& set)
{
    const QString lastFilename = QLatin1String(Profile::kLastFilename);
    set.m_strFileName = Profile::GetString(QString(), lastFilename);
    set.Load(set.m_strFileName);
    CStartupMessages startupMessages;
    CBLDCSheet sheet(set);
    startupMessages.ReleaseWhenShown(&sheet);
    const int result = sheet.exec();
    if (result == QDialog::Accepted)
        Profile::WriteString(QString(), lastFilename, set.m_strFileName);
    return result;
}
