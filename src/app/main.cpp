#include "platform/ui/MessageBoxHandler.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Aldrevo"));
    QCoreApplication::setApplicationName(QStringLiteral("Torquell"));
    InstallMessageBoxHandler();
    std::fputs("Torquell: the desktop windows are not built yet. Use torquell-cli meanwhile:\n"
               "  torquell-cli generate FILE.parameters [--out FOLDER]\n",
               stdout);
    return 0;
}
