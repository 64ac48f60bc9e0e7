#include "link/ui/LinkLostNotice.h"

#include "res/Strings.h"

CLinkLostNotice::CLinkLostNotice(QWidget* parent)
    : QMessageBox(parent)
{
    setObjectName(QStringLiteral("linkLostNotice"));
    setIcon(QMessageBox::Warning);
    setWindowTitle(Res::AppName());
    setStandardButtons(QMessageBox::Ok);
    // The user may go on working (stop the motor with the key, look at the Link box) while
    // the board is away.
    setModal(false);
    setWindowModality(Qt::NonModal);
}

QString CLinkLostNotice::Text(const QString& portLabel)
{
    return QStringLiteral("The connection to the board on %1 was lost.\n\n"
                          "Check the cable, the USB adapter and the board's power. Torquell connects again by "
                          "itself as soon as the board is back; this notice then closes.")
        .arg(portLabel);
}

void CLinkLostNotice::ShowLoss(const QString& portLabel, const QString& lostText)
{
    setText(Text(portLabel));
    setDetailedText(lostText);
    show();
    raise();
}

void CLinkLostNotice::LinkBack()
{
    hide();
}
