#pragma once

#include <QPixmap>
#include <QWidget>

// The About box's picture: bitmap 136, loaded at the first paint and reused, copied unscaled to
// the control's top-left corner. What lies beyond the bitmap is not painted by the control.
class CAboutPicture final : public QWidget {
    Q_OBJECT
public:
    explicit CAboutPicture(QWidget* parent = nullptr);

    void Draw(QPainter& painter);
    const QPixmap& Bitmap() const { return m_bitmap; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_bitmap;
};
