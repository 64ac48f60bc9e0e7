#include "plots/SpeedChartExport.h"

#include "params/BLDCParameters.h"
#include "platform/ui/FileDialogs.h"
#include "plots/PlotExport.h"
#include "plots/SpeedHistory.h"

#include <QMenu>
#include <QWidget>

CSpeedChartExport::CSpeedChartExport(QWidget& chart, const CSpeedHistory& history, const CBLDCParameters& set)
    : QObject(&chart)
    , m_chart(chart)
    , m_history(history)
    , m_set(set)
{
    m_chart.setContextMenuPolicy(Qt::CustomContextMenu);
    connect(&m_chart, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { ShowMenu(m_chart.mapToGlobal(pos)); });
}

QString CSpeedChartExport::SuggestedPath(const QString& extension) const
{
    return PlotExport::SuggestedPath(m_set.m_strFileName, QStringLiteral("-speed"), QStringLiteral("speed"), extension);
}

bool CSpeedChartExport::SaveImage(const QString& path)
{
    return PlotExport::SaveWidgetPng(m_chart, path);
}

bool CSpeedChartExport::SaveCsv(const QString& path)
{
    return PlotExport::SaveText(path, m_history.Csv());
}

void CSpeedChartExport::ShowMenu(const QPoint& globalPos)
{
    if (m_menu)
        return;
    QMenu menu(&m_chart);
    const QAction* image = menu.addAction(tr("Save Chart as PNG..."));
    const QAction* table = menu.addAction(tr("Save Speed History as CSV..."));
    m_menu = &menu;
    const QAction* chosen = menu.exec(globalPos);
    m_menu = nullptr;
    // The file dialog opens once the menu is gone.
    if (chosen == image) {
        const QString path = FileDialogs::PromptSaveFile(&m_chart, tr("PNG Images (*.png)"), SuggestedPath(QStringLiteral("png")));
        if (!path.isEmpty())
            SaveImage(path);
    } else if (chosen == table) {
        const QString path = FileDialogs::PromptSaveFile(&m_chart, tr("CSV Files (*.csv)"), SuggestedPath(QStringLiteral("csv")));
        if (!path.isEmpty())
            SaveCsv(path);
    }
}
