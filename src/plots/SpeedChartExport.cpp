#include "plots/SpeedChartExport.h"

#include "files/TextFile.h"
#include "params/BLDCParameters.h"
#include "platform/Message.h"
#include "platform/ui/FileDialogs.h"
#include "plots/SpeedHistory.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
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
    const QFileInfo file(m_set.m_strFileName);
    QString base = file.completeBaseName();
    base = base.isEmpty() ? QStringLiteral("speed") : base + QStringLiteral("-speed");
    const QDir folder = !m_set.m_strFileName.isEmpty() && file.absoluteDir().exists() ? file.absoluteDir() : QDir::current();
    return folder.filePath(base + QLatin1Char('.') + extension);
}

bool CSpeedChartExport::SaveImage(const QString& path)
{
    const QImage image = m_chart.grab().toImage();
    if (!image.isNull() && image.save(path, "PNG"))
        return true;
    Msg::Show(QStringLiteral("Cannot open %1 file for writing !").arg(path), QStringLiteral("Error !"), Msg::Ok);
    return false;
}

bool CSpeedChartExport::SaveCsv(const QString& path)
{
    CTextFile file;
    bool written = file.Open(path, CTextFile::Replace);
    if (written) {
        file.Write(m_history.Csv());
        written = file.Commit();
    }
    if (!written)
        Msg::Show(QStringLiteral("Cannot open %1 file for writing !").arg(path), QStringLiteral("Error !"), Msg::Ok);
    return written;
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
