#pragma once

#include "platform/Message.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <vector>

class QWidget;
class QWindow;

// Holds back the notices (OK-only messages, such as a port that cannot be opened) that start-up
// work raises before the main window is on screen, and shows them in their order once it is,
// so that the user sees the program first and the error over it. Questions still ask at once.
// The work itself keeps its order; only the boxes wait.
class CStartupMessages final : public QObject {
    Q_OBJECT
public:
    // Holds from now on.
    CStartupMessages();
    // Shows what is still held and puts the previous message hook back.
    ~CStartupMessages() override;

    // Shows the held notices once this window has been drawn on screen.
    void ReleaseWhenShown(QWidget* window);
    bool IsHolding() const { return m_bHolding; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Held {
        QString text;
        QString caption;
        unsigned type;
    };

    void Release();

    Msg::Handler m_previous;
    std::vector<Held> m_held;
    QPointer<QWidget> m_window;
    bool m_bHolding = true;
    bool m_bReleasePosted = false;
};
