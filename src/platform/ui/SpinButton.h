#pragma once

#include <QWidget>

class QToolButton;

// An up-down control: two small arrow buttons with no value of their own. Each click (and each
// auto-repeat) proposes a position change: -1 for the up arrow, +1 for the down arrow, as the
// up-down control does with its default range; the owner acts on the sign only.
class CSpinButton final : public QWidget {
    Q_OBJECT
public:
    explicit CSpinButton(QWidget* parent = nullptr);

    QToolButton* UpButton() const { return m_up; }
    QToolButton* DownButton() const { return m_down; }

signals:
    void deltaPos(int delta);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QToolButton* m_up = nullptr;
    QToolButton* m_down = nullptr;
};
