// The main of the core test programs: an event loop without windows.
#include "support/TestEnvironment.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    if (!TestEnv::Prepare(argc, argv))
        return 3;
    QCoreApplication app(argc, argv);
    return TestEnv::RunAll();
}
