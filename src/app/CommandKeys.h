#pragma once

#include <QKeySequence>
#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

class QKeyEvent;
class QWidget;

// Keys of a window's commands (Ctrl+S for Save, ...). They act wherever the keyboard is in that
// window, whichever page shows, and do nothing over another window such as one of the program's
// dialogs, so that no command starts inside another. They watch the application's key presses
// rather than rely on the window being the active one, as the stop key does.
class CCommandKeys final : public QObject {
    Q_OBJECT
public:
    explicit CCommandKeys(QWidget* window, QObject* parent = nullptr);
    ~CCommandKeys() override;

    // Runs `command` once per press of `key` (a held key does not repeat it).
    void Add(const QKeySequence& key, std::function<void()> command);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const std::function<void()>* CommandFor(QObject* watched, const QKeyEvent* key) const;

    struct Entry {
        QKeyCombination key;
        std::function<void()> command;
    };
    QPointer<QWidget> m_window;
    std::vector<Entry> m_entries;
    bool m_bRunning = false; // a command's own dialog does not start it again
};
