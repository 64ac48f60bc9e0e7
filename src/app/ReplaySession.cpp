#include "app/ReplaySession.h"

#include "app/BLDCSheet.h"
#include "link/BoardLink.h"
#include "link/LinkTraffic.h"
#include "link/ui/MainPage.h"
#include "params/BLDCParameters.h"
#include "platform/Message.h"
#include "platform/Profile.h"
#include "record/ui/LinkMonitorWindow.h"
#include "res/Strings.h"

#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace {
const char* const kBannerStyle =
    "QLabel { background: #fff3b0; color: #5a4500; border: 1px solid #d8b400; padding: 1px 4px; font-weight: bold; }";
} // namespace

bool CReplaySession::LoadRun(const QString& path, CBLDCParameters& set, RunFile& run, QString* error)
{
    if (!OpenRunFile(path, run, error))
        return false;
    if (!run.parameters.isEmpty()) {
        set.LoadContent(run.parameters);
        set.m_strFileName.clear();
    } else {
        set.Load(Profile::GetString(QString(), QLatin1String(Profile::kLastFilename)));
    }
    set.m_bModified = false;
    return true;
}

CReplaySession::CReplaySession(CBLDCSheet& sheet, RunFile run, const QString& path, double speed)
    : m_sheet(sheet)
    , m_strName(QFileInfo(path).fileName())
    , m_strPath(path)
    , m_speed(speed)
{
    // A run read as it plays says where it ends without being read whole.
    m_nDurationUs = run.stream ? run.streamEndUs : 0;
    for (const RunEvent& event : run.events)
        if (event.kind != RunEvent::Settings)
            m_nDurationUs = std::max(m_nDurationUs, event.us);
    CBoardLink& link = sheet.m_pMainPage->BoardLink();
    m_replayer = std::make_unique<CRunReplayer>(link, std::move(run), QStringLiteral("replay of %1").arg(m_strName));
    // The download worker would open the real port and write to whatever board is there.
    link.Commands().SetDownloadHook([] {
        Msg::Show(QStringLiteral("This is a replay of a recorded run: nothing is sent to the board."), Res::AppName(),
                  Msg::Ok | Msg::IconInformation);
    });

    // In the free room between "Folders...", "Telemetry..." and OK, on every page.
    const QPushButton* ok = sheet.OkButton();
    const QPushButton* folders = sheet.TelemetryButton() ? sheet.TelemetryButton() : sheet.FoldersButton();
    const int left = folders ? folders->geometry().right() + 1 + 8 : sheet.Tabs()->geometry().left();
    m_banner = new QLabel(ok->parentWidget());
    m_banner->setStyleSheet(QLatin1String(kBannerStyle));
    m_banner->setGeometry(left, ok->y(), ok->x() - left - 8, ok->height());
    Watch(*m_replayer);
    ShowBanner();
    m_banner->show();
    sheet.Telemetry()->SetReplayControl(this);
}

CReplaySession::~CReplaySession()
{
    if (m_sheet.Telemetry())
        m_sheet.Telemetry()->SetReplayControl(nullptr);
}

void CReplaySession::Watch(CRunReplayer& replayer)
{
    connect(&replayer, &CRunReplayer::Finished, this, &CReplaySession::ShowBanner);
}

double CReplaySession::DurationSeconds() const
{
    return double(m_nDurationUs) / 1e6;
}

double CReplaySession::PositionSeconds() const
{
    const CLinkTraffic* traffic = m_sheet.m_pMainPage->BoardLink().Traffic();
    return traffic ? double(std::clamp<qint64>(traffic->NowUs(), 0, m_nDurationUs)) / 1e6 : 0;
}

bool CReplaySession::Playing() const
{
    return m_replayer->Playing() && !m_replayer->AtEnd();
}

void CReplaySession::SetPlaying(bool playing)
{
    if (playing)
        m_replayer->Play(m_speed);
    else
        m_replayer->Pause();
}

void CReplaySession::Seek(double seconds)
{
    const bool playing = m_replayer->Playing();
    m_replayer->Pause();
    const qint64 target = qint64(seconds * 1e6);
    CBoardLink& link = m_sheet.m_pMainPage->BoardLink();
    if (target < link.Traffic()->NowUs()) {
        // Records cannot be taken back: the run starts over, read again from its file.
        RunFile run;
        QString error;
        if (!OpenRunFile(m_strPath, run, &error)) {
            Msg::Show(QStringLiteral("Cannot go back in the replay: %1").arg(error), Res::AppName(), Msg::Ok | Msg::IconWarning);
            return;
        }
        m_replayer = std::make_unique<CRunReplayer>(link, std::move(run), QStringLiteral("replay of %1").arg(m_strName));
        Watch(*m_replayer);
        // The time of the run's beginning, not of where the replay stood.
        link.Traffic()->SetPlaybackTime(std::numeric_limits<qint64>::min());
    }
    while (!m_replayer->AtEnd() && link.Traffic()->NowUs() < target)
        m_replayer->PlayNext();
    if (m_replayer->AtEnd())
        ShowBanner();
    else if (playing)
        m_replayer->Play(m_speed);
}

QString CReplaySession::BannerText() const
{
    const QString pace = m_speed <= 0 ? QStringLiteral("as fast as it goes")
        : m_speed == 1.0             ? QStringLiteral("as it happened")
                                     : QStringLiteral("%1 times as fast").arg(m_speed);
    if (m_replayer->AtEnd() && !m_replayer->Problem().isEmpty())
        return QStringLiteral("Replay of %1 stopped, %2: nothing was sent to the board.").arg(m_strName, m_replayer->Problem());
    if (m_replayer->AtEnd())
        return QStringLiteral("Replay of %1 ended: nothing was sent to the board.").arg(m_strName);
    return QStringLiteral("Replay of %1, %2: nothing is sent to the board.").arg(m_strName, pace);
}

void CReplaySession::ShowBanner()
{
    const QString text = BannerText();
    // The 10 pixels are the style's border and padding on both sides, 2 x (1 + 4). The tool tip
    // keeps the full text.
    m_banner->setText(m_banner->fontMetrics().elidedText(text, Qt::ElideMiddle, m_banner->width() - 10));
    m_banner->setToolTip(text);
    m_sheet.LinkMonitor()->ShowBanner(text);
}

void CReplaySession::Start()
{
    QTimer::singleShot(0, this, [this] {
        m_sheet.OnLinkMonitor();
        m_sheet.OnTelemetry();
        m_sheet.activateWindow();
        m_replayer->Play(m_speed);
    });
}
