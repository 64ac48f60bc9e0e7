#pragma once

#include <QMessageBox>
#include <QString>

// Tells that the board's port went away (cable pulled, adapter unplugged, board switched off)
// without stopping the tool: a box beside the sheet, not modal, that says what to check and
// closes by itself once the port is open again. What the system said is kept in its details.
class CLinkLostNotice final : public QMessageBox {
    Q_OBJECT
public:
    explicit CLinkLostNotice(QWidget* parent);

    // Shows the loss of portLabel ("COM1 (/dev/ttyUSB0)"); lostText is the link's whole report.
    void ShowLoss(const QString& portLabel, const QString& lostText);
    // The link is back: the box goes.
    void LinkBack();

    static QString Text(const QString& portLabel);
};
