#include "record/ui/LinkMonitorWindow.h"

#include "files/TextFile.h"
#include "link/BoardLink.h"
#include "link/LinkTraffic.h"
#include "link/MotorLink.h"
#include "platform/Message.h"
#include "platform/Paths.h"
#include "platform/ui/FileDialogs.h"
#include "record/FrameText.h"
#include "record/ui/DebugPage.h"
#include "record/ui/FrameListModel.h"

#include <QAction>
#include <QDateTime>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The kinds in the filter menu, in the order a person looks for them.
constexpr FrameKind kFilterKinds[] = {
    FrameKind::Status,        FrameKind::Speed,       FrameKind::ControlValue, FrameKind::StateReport,
    FrameKind::EndOfRecord,   FrameKind::RecordBuffer, FrameKind::OtherMessage, FrameKind::Outside,
    FrameKind::Command,       FrameKind::ParameterWrite, FrameKind::PortOpened, FrameKind::PortClosed,
};

constexpr int kListHeight = 320;
constexpr int kTimeWidth = 80;
constexpr int kDirectionWidth = 34;
constexpr int kMeaningWidth = 290;

QString bannerStyle()
{
    return QStringLiteral("QLabel { background: #fff3b0; color: #5a4500; border: 1px solid #d8b400; padding: 4px; }");
}

} // namespace

QKeySequence CLinkMonitorWindow::Key()
{
    return QKeySequence(Qt::CTRL | Qt::Key_D);
}

CLinkMonitorWindow::CLinkMonitorWindow(CBoardLink& link, CBLDCParameters& set, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_set(set)
    , m_log(set)
    , m_traffic(*link.Traffic())
{
    setWindowTitle(tr("Link Monitor"));
    setAttribute(Qt::WA_QuitOnClose, false);

    // Fed from the start, whether the window shows or not.
    m_log.Attach(m_traffic);
    m_pDebugPage = new CBLDCDebugPage;
    connect(link.Link(), &CMotorLink::MessageArriving, m_pDebugPage, &CBLDCDebugPage::OnLinkMessage);

    auto* layout = new QVBoxLayout(this);
    m_banner = new QLabel(this);
    m_banner->setStyleSheet(bannerStyle());
    m_banner->setWordWrap(true);
    m_banner->hide();
    layout->addWidget(m_banner);
    layout->addWidget(m_pDebugPage, 0, Qt::AlignLeft);
    BuildFrameList();
    layout->addWidget(m_pView, 1);

    m_refresh.setInterval(kRefreshMs);
    connect(&m_refresh, &QTimer::timeout, this, &CLinkMonitorWindow::Refresh);

    resize(m_pDebugPage->width() + layout->contentsMargins().left() + layout->contentsMargins().right(),
           m_pDebugPage->height() + kListHeight);
}

CLinkMonitorWindow::~CLinkMonitorWindow() = default;

void CLinkMonitorWindow::BuildFrameList()
{
    auto* bar = new QHBoxLayout;
    m_pauseButton = new QPushButton(tr("Pause"), this);
    m_pauseButton->setCheckable(true);
    m_pauseButton->setToolTip(tr("Hold the list where it is; the frames that come meanwhile show when it goes on"));
    m_clearButton = new QPushButton(tr("Clear"), this);
    m_clearButton->setToolTip(tr("Forget the frames listed so far"));
    m_filterButton = new QToolButton(this);
    m_filterButton->setText(tr("Show"));
    m_filterButton->setPopupMode(QToolButton::InstantPopup);
    m_filterButton->setToolTip(tr("Which kinds of frames the list shows"));
    m_pFilterMenu = new QMenu(m_filterButton);
    for (const FrameKind kind : kFilterKinds) {
        QAction* action = m_pFilterMenu->addAction(FrameText::KindName(kind));
        action->setCheckable(true);
        action->setChecked(true);
        action->setData(int(kind));
        connect(action, &QAction::toggled, this, &CLinkMonitorWindow::OnFilterChanged);
    }
    m_filterButton->setMenu(m_pFilterMenu);
    m_saveButton = new QPushButton(tr("Save as Text..."), this);
    m_recordButton = new QPushButton(tr("Record..."), this);
    m_recordButton->setCheckable(true);
    m_recordButton->setToolTip(tr("Record every byte both ways, with its time, in a run file that torquell --replay plays again"));
    m_telemetryButton = new QPushButton(tr("Telemetry..."), this);
    m_telemetryButton->setToolTip(tr("Plot speed, duty cycle and status over time, beside recorded runs"));
    m_status = new QLabel(this);
    // The status line never widens the window: it is shortened to the room it has, whole in
    // its tooltip.
    m_status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_status->setMinimumWidth(0);
    m_status->installEventFilter(this); // shortened again whenever its room changes
    for (QPushButton* button : {m_pauseButton, m_clearButton, m_saveButton, m_recordButton, m_telemetryButton})
        button->setAutoDefault(false);
    bar->addWidget(m_pauseButton);
    bar->addWidget(m_clearButton);
    bar->addWidget(m_filterButton);
    bar->addWidget(m_saveButton);
    bar->addWidget(m_recordButton);
    bar->addWidget(m_telemetryButton);
    bar->addWidget(m_status, 1);
    static_cast<QVBoxLayout*>(layout())->addLayout(bar);

    connect(m_pauseButton, &QPushButton::toggled, this, [this](bool paused) {
        m_pModel->SetPaused(paused);
        if (!paused)
            m_pView->scrollToBottom();
        ShowStatus();
    });
    connect(m_clearButton, &QPushButton::clicked, this, [this] {
        m_pModel->Clear();
        ShowStatus();
    });
    connect(m_saveButton, &QPushButton::clicked, this, &CLinkMonitorWindow::OnSaveText);
    connect(m_recordButton, &QPushButton::clicked, this, &CLinkMonitorWindow::OnRecord);
    connect(m_telemetryButton, &QPushButton::clicked, this, &CLinkMonitorWindow::TelemetryClicked);

    m_pModel = new CFrameListModel(m_log, this);
    m_pView = new QTableView(this);
    m_pView->setModel(m_pModel);
    // Fixed row heights and column widths: a view of 100,000 rows measures nothing per row.
    m_pView->verticalHeader()->hide();
    m_pView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_pView->verticalHeader()->setDefaultSectionSize(m_pView->fontMetrics().height() + 4);
    m_pView->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_pView->horizontalHeader()->setStretchLastSection(true);
    m_pView->setColumnWidth(CFrameListModel::TimeColumn, kTimeWidth);
    m_pView->setColumnWidth(CFrameListModel::DirectionColumn, kDirectionWidth);
    m_pView->setColumnWidth(CFrameListModel::MeaningColumn, kMeaningWidth);
    m_pView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pView->setWordWrap(false);
    m_pView->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
}

void CLinkMonitorWindow::ShowBeside(QWidget* beside)
{
    if (!m_bPlaced && beside) {
        m_bPlaced = true;
        // Beside the sheet where the screen has room: right of it, else left of it. Where neither
        // side has room, at the screen's left edge: over the sheet's pages, never over the
        // command column (Start, Reset) on its right.
        const QRect sheet = beside->frameGeometry();
        const QSize outer = frameGeometry().size().expandedTo(size());
        QPoint at(sheet.right() + 8, sheet.top());
        if (const QScreen* screen = beside->screen()) {
            const QRect room = screen->availableGeometry();
            if (at.x() + outer.width() - 1 > room.right()) {
                const int left = sheet.left() - 8 - outer.width();
                at.setX(left >= room.left() ? left : room.left());
            }
            at.setY(std::max(room.top(), std::min(at.y(), room.bottom() + 1 - outer.height())));
        }
        move(at);
    }
    show();
    raise();
    activateWindow();
    m_pView->setFocus();
}

bool CLinkMonitorWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_status && event->type() == QEvent::Resize)
        ShowStatus(); // shortened to the new width
    return QWidget::eventFilter(watched, event);
}

void CLinkMonitorWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    Refresh();
    m_pView->scrollToBottom();
    m_refresh.start();
}

void CLinkMonitorWindow::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_refresh.stop();
}

void CLinkMonitorWindow::Refresh()
{
    // The list follows the newest frame while it is scrolled to the end.
    const QScrollBar* bar = m_pView->verticalScrollBar();
    const bool atEnd = bar->value() >= bar->maximum();
    const int rows = m_pModel->rowCount();
    const quint64 end = m_log.End();
    m_pModel->Refresh();
    if (atEnd && !m_pModel->Paused() && m_pModel->rowCount() != rows)
        m_pView->scrollToBottom();
    m_pDebugPage->ShowPending();
    // The status changes with the list, the log and the recording only.
    if (m_pModel->rowCount() != rows || end != m_nStatusEnd || (m_recorder && m_recorder->IsOpen()) || m_bStatusRecording) {
        m_nStatusEnd = end;
        m_bStatusRecording = m_recorder && m_recorder->IsOpen();
        ShowStatus();
    }
}

void CLinkMonitorWindow::ShowStatus()
{
    const QLocale locale;
    QString text = tr("%1 listed").arg(locale.toString(m_pModel->rowCount()));
    if (m_pModel->Paused())
        text += tr(", paused");
    if (m_log.CutFrames() > 0)
        text += tr("; frames cut off by a lost port: %1").arg(locale.toString(m_log.CutFrames()));
    if (m_recorder && m_recorder->IsOpen())
        text += tr("; recording %1 (%2 bytes)")
                    .arg(QFileInfo(m_recorder->Path()).fileName(), locale.toString(m_recorder->RecordedBytes()));
    m_statusText = text;
    const QString shown = m_status->fontMetrics().elidedText(text, Qt::ElideMiddle, std::max(m_status->width(), 1));
    m_status->setText(shown);
    m_status->setToolTip(shown == text ? QString() : text);
}

void CLinkMonitorWindow::ShowBanner(const QString& text)
{
    m_banner->setText(text);
    m_banner->show();
}

void CLinkMonitorWindow::OnFilterChanged()
{
    uint32_t kinds = 0;
    for (const QAction* action : m_pFilterMenu->actions())
        if (action->isChecked())
            kinds |= 1u << action->data().toInt();
    m_pModel->SetFilter(kinds);
    m_pView->scrollToBottom();
    ShowStatus();
}

QString CLinkMonitorWindow::ListText() const
{
    QString text;
    for (int row = 0; row < m_pModel->rowCount(); ++row)
        if (const LinkFrame* frame = m_pModel->Frame(row))
            text += FrameText::Line(*frame) + QLatin1Char('\n');
    return text;
}

bool CLinkMonitorWindow::SaveText(const QString& path)
{
    CTextFile file;
    bool written = file.Open(path, CTextFile::Replace);
    if (written) {
        file.Write(ListText().toUtf8());
        written = file.Commit();
    }
    if (!written)
        Msg::Show(QStringLiteral("Cannot open %1 file for writing !").arg(path), QStringLiteral("Error !"), Msg::Ok);
    return written;
}

void CLinkMonitorWindow::OnSaveText()
{
    const QString path = FileDialogs::PromptSaveFile(this, tr("Text Files (*.txt)"), Paths::TracePath(QStringLiteral("frames.txt")));
    if (!path.isEmpty())
        SaveText(path);
}

bool CLinkMonitorWindow::StartRecording(const QString& path)
{
    StopRecording();
    auto recorder = std::make_unique<CRunFileWriter>(m_traffic, m_set);
    QString why;
    if (!recorder->Open(path, &why)) {
        Msg::Show(QStringLiteral("Cannot open %1 file for writing !\n%2").arg(path, why), QStringLiteral("Error !"), Msg::Ok);
        m_recordButton->setChecked(false);
        return false;
    }
    connect(recorder.get(), &CRunFileWriter::WriteFailed, this, [this](const QString& reason) {
        // Once, and out of the link's message: the recording stops with what it has.
        QMetaObject::invokeMethod(this, [this, reason] {
            const QString path = m_recorder ? m_recorder->Path() : QString();
            StopRecording();
            Msg::Show(QStringLiteral("The recording %1 stopped: %2").arg(path, reason), QStringLiteral("Error !"), Msg::Ok);
        }, Qt::QueuedConnection);
    });
    m_recorder = std::move(recorder);
    m_recordButton->setChecked(true);
    m_recordButton->setText(tr("Stop Recording"));
    ShowStatus();
    return true;
}

void CLinkMonitorWindow::StopRecording()
{
    if (m_recorder) {
        m_recorder->Close();
        m_recorder.reset();
    }
    m_recordButton->setChecked(false);
    m_recordButton->setText(tr("Record..."));
    ShowStatus();
}

bool CLinkMonitorWindow::Recording() const
{
    return m_recorder && m_recorder->IsOpen();
}

void CLinkMonitorWindow::OnRecord(bool on)
{
    if (!on) {
        StopRecording();
        return;
    }
    const QString name = QStringLiteral("run-%1.tqrun").arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    const QString path = FileDialogs::PromptSaveFile(this, tr("Run Files (*.tqrun)"), Paths::TracePath(name));
    if (path.isEmpty()) {
        m_recordButton->setChecked(false);
        return;
    }
    StartRecording(path);
}
