#pragma once

#include <QObject>
#include <QPoint>
#include <QString>

class CBLDCParameters;
class CSpeedHistory;
class QMenu;
class QWidget;

// The Main page's speed chart on a right-click: "Save Chart as PNG..." (the chart as it shows)
// and "Save Speed History as CSV..." (time, speed, duty cycle and status of every tick of the
// last hour), named after the parameter file, as the Motor Properties plot saves its own.
class CSpeedChartExport final : public QObject {
    Q_OBJECT
public:
    CSpeedChartExport(QWidget& chart, const CSpeedHistory& history, const CBLDCParameters& set);

    // "motor.parameters" suggests "motor-speed.png" beside it; without a file, in the current folder.
    QString SuggestedPath(const QString& extension) const;
    bool SaveImage(const QString& path);
    bool SaveCsv(const QString& path);
    // The menu while it is open (for tests).
    QMenu* ActiveMenu() const { return m_menu; }

private:
    void ShowMenu(const QPoint& globalPos);

    QWidget& m_chart;
    const CSpeedHistory& m_history;
    const CBLDCParameters& m_set;
    QMenu* m_menu = nullptr;
};
