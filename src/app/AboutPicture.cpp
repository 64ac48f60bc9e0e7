/*
 * Paints through Draw, which also serves a caller's own painter.
 */
#include "app/AboutPicture.h"

#include "res/Pictures.h"
#include "res/Resource.h"

#include <QPainter>

CAboutPicture::CAboutPicture(QWidget* parent)
    : QWidget(parent)
{
}

void CAboutPicture::Draw(QPainter& painter)
{
    // A null image leaves the pixmap null, so the next draw loads again.
    if (m_bitmap.isNull())
        m_bitmap = QPixmap::fromImage(Res::LoadBitmap(Res::IDB_ABOUT));
    painter.drawPixmap(0, 0, m_bitmap);
}

void CAboutPicture::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    Draw(painter);
}
