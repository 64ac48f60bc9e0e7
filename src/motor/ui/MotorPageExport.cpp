// Saving what the Motor Properties page's speed plot shows, from its right-click or the
// "Export..." button, and the controls the page adds in its template's free room: that button
// and the line that says the table is a recorded run.
#include "motor/ui/MotorPropertiesPage.h"

#include "motor/SpeedCurve.h"
#include "params/BLDCParameters.h"
#include "platform/ui/FileDialogs.h"
#include "plots/PlotExport.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>

namespace {

// Where the export button sits, in dialog units: the free room under "Clear Table", in line
// with the three buttons above it.
constexpr int kExportX = 25;
constexpr int kExportY = 223;
constexpr int kExportWidth = 50;
constexpr int kExportHeight = 14;

// The line that says the table is a recorded run: beside the speed plot, in the free room left
// of it under the export button.
constexpr int kRecordedRunX = 12;
constexpr int kRecordedRunY = 243;
constexpr int kRecordedRunWidth = 84;
constexpr int kRecordedRunHeight = 84;

} // namespace

void CBLDCMotorPropertiesPage::AddFreeRoomControls()
{
    m_exportButton = new QPushButton(tr("Export..."), this);
    m_exportButton->setAutoDefault(false);
    m_exportButton->setGeometry(Builder().MapDialogRect(kExportX, kExportY, kExportWidth, kExportHeight));
    m_exportButton->setToolTip(tr("Save the speed plot as a picture, or its curves as a table"));
    connect(m_exportButton, &QPushButton::clicked, this,
            [this] { ShowExportMenu(m_exportButton->mapToGlobal(QPoint(0, m_exportButton->height()))); });
    m_recordedRun = new QLabel(this);
    m_recordedRun->setObjectName(QStringLiteral("recordedRun"));
    m_recordedRun->setWordWrap(true);
    m_recordedRun->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_recordedRun->setGeometry(
        Builder().MapDialogRect(kRecordedRunX, kRecordedRunY, kRecordedRunWidth, kRecordedRunHeight));
    m_recordedRun->hide();
    m_plotSpeed.setContextMenuPolicy(Qt::CustomContextMenu);
    connect(&m_plotSpeed, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { ShowExportMenu(m_plotSpeed.mapToGlobal(pos)); });
}

QString CBLDCMotorPropertiesPage::SuggestedExportPath(const QString& extension) const
{
    return PlotExport::SuggestedPath(m_parameters.m_strFileName, QString(), QStringLiteral("speed"), extension);
}

bool CBLDCMotorPropertiesPage::SavePlotImage(const QString& path)
{
    return PlotExport::SaveWidgetPng(m_plotSpeed, path);
}

bool CBLDCMotorPropertiesPage::SaveCurvesCsv(const QString& path)
{
    // The table first, then the runs oldest first.
    std::vector<const CurvePoints*> curves;
    for (const auto& curve : m_speedCurves)
        curves.push_back(&curve->m_points);
    return PlotExport::SaveText(path, SpeedCurve::Csv(curves));
}

void CBLDCMotorPropertiesPage::ShowExportMenu(const QPoint& globalPos)
{
    if (m_exportMenu)
        return;
    QMenu menu(this);
    const QAction* image = menu.addAction(tr("Save Plot as PNG..."));
    const QAction* table = menu.addAction(tr("Save Curves as CSV..."));
    m_exportMenu = &menu;
    const QAction* chosen = menu.exec(globalPos);
    m_exportMenu = nullptr;
    // The file dialog opens once the menu is gone.
    if (chosen == image)
        OnSavePlotImage();
    else if (chosen == table)
        OnSaveCurvesCsv();
}

void CBLDCMotorPropertiesPage::OnSavePlotImage()
{
    const QString path = FileDialogs::PromptSaveFile(this, tr("PNG Images (*.png)"), SuggestedExportPath(QStringLiteral("png")));
    if (!path.isEmpty())
        SavePlotImage(path);
}

void CBLDCMotorPropertiesPage::OnSaveCurvesCsv()
{
    const QString path = FileDialogs::PromptSaveFile(this, tr("CSV Files (*.csv)"), SuggestedExportPath(QStringLiteral("csv")));
    if (!path.isEmpty())
        SaveCurvesCsv(path);
}
