#pragma once

#include "link/LinkHealth.h"
#include "platform/ui/DialogBuilder.h"

#include <QColor>
#include <QWidget>

class QGroupBox;
class QLabel;
class QPushButton;

// The Link box of the Main page: the device the link's COMn opens, a lamp and a word for the
// link's state as CLinkHealth tells it (with the reason in a tooltip), and the "Ports..."
// button. Drawn from a small template of its own, like the page's own controls.
class CLinkIndicator final : public QWidget {
    Q_OBJECT
public:
    explicit CLinkIndicator(QWidget* parent = nullptr);

    // The lamp, the word and the tooltips for a state; lostText is why a lost port was lost.
    void ShowState(CLinkHealth::State state, const QString& lostText);
    // "COM1: /dev/ttyUSB0", cut in the middle where it is too long (the whole text in the
    // tooltip).
    void ShowDevice(int comPort, const QString& device);
    // Under the state: the board holds a partial image (a download broken off), or nothing.
    void ShowPartialImage(bool partial);
    static QString PartialImageText();

    // The lamp's colour for each state.
    static QColor LampColor(CLinkHealth::State state);

    QGroupBox* m_group = nullptr;
    QLabel* m_device = nullptr;
    QLabel* m_lamp = nullptr;
    QLabel* m_state = nullptr;
    QLabel* m_image = nullptr; // the partial image's warning
    QPushButton* m_portsButton = nullptr;

signals:
    // "Ports..." was clicked.
    void PortsClicked();

private:
    CDialogBuilder m_builder;
};
