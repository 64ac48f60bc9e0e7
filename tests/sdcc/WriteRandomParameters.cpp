// Writes random parameter files, the same the generated-types test draws, for
// scripts/check-sdcc.sh to generate and compile:
//
//   torquell-random-parameters FOLDER COUNT [SEED]
//
// writes FOLDER/random-0000.parameters and on.
#include "support/RandomParameters.h"

#include <QDir>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <random>

int main(int argc, char** argv)
{
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: torquell-random-parameters FOLDER COUNT [SEED]\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    const int count = std::atoi(argv[2]);
    std::mt19937 random(argc == 4 ? unsigned(std::strtoul(argv[3], nullptr, 10)) : 19u);
    if (!folder.exists() || count < 0) {
        std::fprintf(stderr, "torquell-random-parameters: no folder %s, or a bad count\n", argv[1]);
        return 2;
    }
    for (int n = 0; n < count; ++n) {
        QFile file(folder.filePath(QStringLiteral("random-%1.parameters").arg(n, 4, 10, QLatin1Char('0'))));
        if (!file.open(QIODevice::WriteOnly) || file.write(RandomParameterFile(random)) < 0) {
            std::fprintf(stderr, "torquell-random-parameters: cannot write %s\n", qPrintable(file.fileName()));
            return 1;
        }
    }
    return 0;
}
