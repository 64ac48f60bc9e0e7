#include "app/BLDCApp.h"
#include "platform/Profile.h"
#include "platform/ui/MessageBoxHandler.h"
#include "res/Strings.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // The profile and every caption use the application's name, whatever the program file is
    // called.
    QCoreApplication::setOrganizationName(QLatin1String(Profile::kOrganization));
    QCoreApplication::setApplicationName(Res::AppName());
    QGuiApplication::setApplicationDisplayName(Res::AppName());
    InstallMessageBoxHandler();
    theApp.InitInstance();
    return theApp.ExitInstance();
}
