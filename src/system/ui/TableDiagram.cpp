#include "system/ui/TableDiagram.h"

#include <QPaintEvent>
#include <QPainter>

CTableDiagram::CTableDiagram(CBLDCParameters& parameters, QWidget* parent)
    : QWidget(parent)
    , m_parameters(parameters)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CTableDiagram::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    Draw(painter, rect(), event->rect());
}

QRect CTableDiagram::BeginDraw(QPainter& painter, const QRect& rect, const QRect& exposed) const
{
    painter.save();
    painter.translate(rect.topLeft());
    painter.setFont(font());
    return exposed.isNull() ? QRect(QPoint(0, 0), rect.size()) : exposed.translated(-rect.topLeft());
}
