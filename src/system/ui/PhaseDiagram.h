#pragma once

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
    explicit CPhaseDiagram(const CBLDCParameters& parameters, QWidget* parent = nullptr);

    // Draws the whole control into rect (its client area).
    void Draw(QPainter& painter, const QRect& rect) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const CBLDCParameters& m_parameters;
};
