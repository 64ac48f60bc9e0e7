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
