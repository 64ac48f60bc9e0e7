#pragma once

#include <QKeySequence>
#include <QObject>

#include <functional>

// The motor's stop key, Ctrl+. ("stop what runs"): it works from every page and also while one
// of the program's own dialogs (About, a file dialog, a message box) is open, because it watches
// the key presses of the whole application rather than of one window.
class CStopShortcut final : public QObject {
    Q_OBJECT
public:
    static QKeySequence Key();

    // Installs itself on the application; `stop` runs once per press (held keys do not repeat).
    explicit CStopShortcut(std::function<void()> stop, QObject* parent = nullptr);
    ~CStopShortcut() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> m_stop;
    bool m_bRunning = false; // a stop that reports an error opens a box; the key does not stack them
};
