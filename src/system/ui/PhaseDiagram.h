#pragma once

#include "system/ui/TableDiagram.h"

// Drive state of the three phases over the states (static 1076 of the System Properties
// page), from the state table's derived fields: a red line for a phase held high, blue for
// held low, a dark grey block for the modulated one, a band rising or falling for a floating
// phase (its back-EMF) and a cross where both switches are on.
class CPhaseDiagram final : public CTableDiagram {
    Q_OBJECT
public:
    explicit CPhaseDiagram(CBLDCParameters& parameters, QWidget* parent = nullptr);

    void Draw(QPainter& painter, const QRect& rect, const QRect& exposed = QRect()) const override;
};
