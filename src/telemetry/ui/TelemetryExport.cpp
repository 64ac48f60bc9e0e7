// What the Telemetry window saves: the plot as a picture (PNG) or drawn (PDF), and the records
// of the visible range as CSV.
#include "telemetry/ui/TelemetryWindow.h"

#include "params/BLDCParameters.h"
#include "platform/ui/FileDialogs.h"
#include "plots/PlotExport.h"

#include <qcustomplot.h>

#include <QFileInfo>
#include <QMenu>
#include <QPdfWriter>
#include <QSaveFile>

#include <cmath>

bool CTelemetryWindow::SavePng(const QString& path)
{
    QSaveFile file(path);
    const QPixmap picture = m_plot->toPixmap();
    if (file.open(QIODevice::WriteOnly) && picture.save(&file, "PNG") && file.commit())
        return true;
    PlotExport::TellCannotWrite(path);
    return false;
}

bool CTelemetryWindow::SavePdf(const QString& path)
{
    QSaveFile file(path);
    bool written = file.open(QIODevice::WriteOnly);
    if (written) {
        // Drawn as lines and text, not as a picture: it scales in a report.
        QPdfWriter writer(&file);
        writer.setCreator(QStringLiteral("Torquell"));
        writer.setTitle(windowTitle());
        const QSizeF points(m_plot->width(), m_plot->height());
        writer.setPageSize(QPageSize(points, QPageSize::Point));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setResolution(72);
        QCPPainter painter(&writer);
        written = painter.isActive();
        if (written) {
            painter.setMode(QCPPainter::pmVectorized);
            painter.setMode(QCPPainter::pmNoCaching);
            painter.setWindow(0, 0, m_plot->width(), m_plot->height());
            m_plot->toPainter(&painter, m_plot->width(), m_plot->height());
            painter.end();
        }
    }
    if (written && file.commit())
        return true;
    PlotExport::TellCannotWrite(path);
    return false;
}

QByteArray CTelemetryWindow::VisibleCsv() const
{
    QByteArray out = "run,time (s),speed (rpm),duty cycle (%),status\n";
    const QCPRange range = m_plot->xAxis->range();
    const auto rows = [&](const QString& name, const CTelemetryTrace& trace) {
        const qint64 origin = trace.OriginUs(m_align);
        out += trace.CsvRows(name, origin, origin + qint64(std::floor(range.lower * 1e6)),
                             origin + qint64(std::ceil(range.upper * 1e6)));
    };
    rows(QStringLiteral("live"), m_live);
    for (const RecordedRun& run : m_runs)
        rows(run.name, run.trace);
    return out;
}

bool CTelemetryWindow::SaveCsv(const QString& path)
{
    return PlotExport::SaveText(path, VisibleCsv());
}

void CTelemetryWindow::OnExport()
{
    QMenu menu(this);
    const QAction* png = menu.addAction(tr("Save as PNG..."));
    const QAction* pdf = menu.addAction(tr("Save as PDF..."));
    const QAction* csv = menu.addAction(tr("Save Visible Range as CSV..."));
    const QAction* chosen = menu.exec(m_exportButton->mapToGlobal(QPoint(0, m_exportButton->height())));
    const QFileInfo file(m_set.m_strFileName);
    const QString base = file.completeBaseName().isEmpty() ? QStringLiteral("telemetry")
                                                           : file.completeBaseName() + QStringLiteral("-telemetry");
    if (chosen == png) {
        const QString path = FileDialogs::PromptSaveFile(this, tr("PNG Images (*.png)"), base + QStringLiteral(".png"));
        if (!path.isEmpty())
            SavePng(path);
    } else if (chosen == pdf) {
        const QString path = FileDialogs::PromptSaveFile(this, tr("PDF Files (*.pdf)"), base + QStringLiteral(".pdf"));
        if (!path.isEmpty())
            SavePdf(path);
    } else if (chosen == csv) {
        const QString path = FileDialogs::PromptSaveFile(this, tr("CSV Files (*.csv)"), base + QStringLiteral(".csv"));
        if (!path.isEmpty())
            SaveCsv(path);
    }
}
