#pragma once

#include "plots/PlotCurve.h"

#include <QString>
#include <QWidget>

// x/y curves on linear axes from zero to the largest x and y of all points: arrow-headed axes,
// a dotted decade grid with labels, and the two axis captions.
class CRampPlot final : public QWidget {
    Q_OBJECT
public:
    explicit CRampPlot(QWidget* parent = nullptr);

    void SetCurves(CPlotCurveArray* curves) { m_pCurves = curves; }
    void SetLabels(const QString& xLabel, const QString& yLabel);
    // Repaints at the next chance; nothing while the control is not on screen.
    void Redraw();
    // Deletes every curve of the attached array and empties it.
    void DeleteCurves();
    void ComputeRanges();

    // Draws the whole control into rect (its client area).
    void Draw(QPainter& painter, const QRect& rect);

    QString m_strYLabel = QStringLiteral("Y");
    QString m_strXLabel = QStringLiteral("X");
    float m_fMaxY = 0;
    float m_fMaxX = 0;
    CPlotCurveArray* m_pCurves = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void DrawCurve(QPainter& painter, const CPlotCurve& curve, float sx, float sy, int left, int bottom, int height);
};
