#include "cli/FlashProgress.h"

#include "cli/Output.h"

#include "download/DownloadThread.h"

#include <algorithm>
#include <cstdio>

namespace Cli {

void CProgressView::Progress(int percent)
{
    m_percent = percent;
    if (m_terminal)
        Draw();
    else if (percent / 10 > m_lastTenth) {
        m_lastTenth = percent / 10;
        PrintOut(QStringLiteral("%1 %").arg(percent));
    }
}

void CProgressView::Status(int status, const QString& text)
{
    // A failure is told once, on stderr, by the caller.
    if (status != StatusComplete && status != StatusDownloading && status != StatusSyncAttempt)
        return;
    m_text = text;
    if (m_terminal) {
        Draw();
        return;
    }
    if (status == StatusSyncAttempt) {
        ++m_syncs;
        if (m_syncs != 1 && m_syncs % 100 != 0)
            return;
    }
    PrintOut(text);
}

void CProgressView::Finish()
{
    if (m_terminal && m_drawn) {
        std::fputc('\n', stdout);
        std::fflush(stdout);
        m_drawn = false;
    }
}

void CProgressView::Draw()
{
    constexpr int kWidth = 40;
    const int filled = m_percent * kWidth / 100;
    const QString bar = QString(filled, QLatin1Char('#')) + QString(kWidth - filled, QLatin1Char('.'));
    const QString line = QStringLiteral("\r[%1] %2 % %3").arg(bar).arg(m_percent, 3).arg(m_text);
    // Pad over a longer text drawn before.
    const QByteArray bytes = line.leftJustified(m_width).toLocal8Bit();
    m_width = std::max<qsizetype>(m_width, line.size());
    std::fputs(bytes.constData(), stdout);
    std::fflush(stdout);
    m_drawn = true;
}

} // namespace Cli
