#pragma once

#include <QRect>
#include <QWidget>

class CBLDCParameters;
class QPainter;

// Drive state of the three phases over the states (static 1076 of the System Properties
// page), from the state table's derived fields: a red line for a phase held high, blue for
// held low, a dark grey block for the modulated one, a band rising or falling for a floating
// phase (its back-EMF) and a cross where both switches are on.
class CPhaseDiagram final : public QWidget {
    Q_OBJECT
public:
    explicit CPhaseDiagram(CBLDCParameters& parameters, QWidget* parent = nullptr);

    // Draws the control into rect (its client area); when `exposed` (in the same coordinates)
    // is given, the state columns wholly outside it are left out.
    void Draw(QPainter& painter, const QRect& rect, const QRect& exposed = QRect()) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CBLDCParameters& m_parameters;
};
