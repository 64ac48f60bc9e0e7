#include "cli/FlashExit.h"

#include "cli/Output.h"

#include "download/DownloadThread.h"

namespace Cli {

int FlashExitFor(int status)
{
    switch (status) {
    case StatusComplete: return FlashOk;
    case StatusNoBoard: return FlashNoBoard;
    case StatusPortError: return FlashPortError;
    case StatusHexError: return FlashHexError;
    case StatusNoImage: return FlashNoImage;
    case StatusPortLost: return FlashPortLost;
    default: return FlashPortError;
    }
}

QString ShownStatus(int status, int syncAttempts, const CFirmwareImage& image)
{
    QString text = CDownloadThread::StatusText(status, syncAttempts, image);
    if (status == StatusSyncAttempt)
        text += QStringLiteral(" of %1").arg(CDownloadThread::kSyncAttempts);
    return text;
}

QString RemedyFor(int code)
{
    switch (code) {
    case FlashBadParameters: return QStringLiteral("give a parameter file that reads, or flash a file of your own with --hex HEXFILE");
    case FlashHexError: return QStringLiteral("fix or rebuild the HEX file, or send another with --hex HEXFILE");
    case FlashNoBoard:
        return QStringLiteral("the board did not answer %1 attempts: check that it is powered and cabled, reset it "
                              "into its loader, and that --port names its port (torquell-cli ports lists them)")
            .arg(CDownloadThread::kSyncAttempts);
    case FlashPortError:
        return Hint::PortUnusable();
    case FlashRefused:
        return QStringLiteral("if it fails again with the cable checked, try another image with --hex HEXFILE");
    case FlashNoImage:
        return QStringLiteral("give the firmware file with --hex HEXFILE, or set the parameter file's Hex Files Location "
                              "to the folder that holds it");
    case FlashPortLost: return QStringLiteral("check the cable, then flash again with the same --port");
    default: return QString();
    }
}

void TellRemedy(int code)
{
    if (const QString remedy = RemedyFor(code); !remedy.isEmpty())
        TellHint(remedy);
}

} // namespace Cli
