#pragma once

#include <QRect>
#include <QWidget>

class CBLDCParameters;
class QPainter;

// What the two drawings of the state table share: they read the parameter set they were given
// whenever they paint, cover their whole client area, and paint through Draw, which tests call
// on an image of their own.
class CTableDiagram : public QWidget {
    Q_OBJECT
public:
    explicit CTableDiagram(CBLDCParameters& parameters, QWidget* parent = nullptr);

    // Draws the control into rect (its client area); when `exposed` (in the same coordinates)
    // is given, the state columns wholly outside it are left out.
    virtual void Draw(QPainter& painter, const QRect& rect, const QRect& exposed = QRect()) const = 0;

protected:
    void paintEvent(QPaintEvent* event) override;
    // The start of every Draw: the painter saved, its origin at rect's corner and the control's
    // font set (Draw restores it). Returns the part to draw, in the client area's coordinates.
    QRect BeginDraw(QPainter& painter, const QRect& rect, const QRect& exposed) const;

    CBLDCParameters& m_parameters;
};
