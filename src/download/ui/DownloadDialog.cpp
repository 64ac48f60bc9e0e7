#include "download/ui/DownloadDialog.h"

#include "params/BLDCParameters.h"
#include "platform/Message.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/FirstShow.h"
#include "res/Resource.h"
#include "res/Templates.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>

#include <algorithm>

namespace {

// A line that names a file: when it is too long, the folder gives way (shortened in its middle),
// never the file's name.
QString ElidedPathLine(const QFontMetrics& metrics, int width, const QString& prefix, const QString& path,
                       const QString& suffix)
{
    const QString whole = prefix + path + suffix;
    if (metrics.horizontalAdvance(whole) <= width)
        return whole;
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\'))) + 1;
    const QString name = path.mid(cut);
    const int room = width - metrics.horizontalAdvance(prefix + name + suffix);
    if (cut > 0 && room > metrics.horizontalAdvance(QStringLiteral("\u2026")))
        return prefix + metrics.elidedText(path.left(cut), Qt::ElideMiddle, room) + name + suffix;
    // Not even that much room: the name, and what follows it as far as it goes.
    return metrics.elidedText(prefix + QStringLiteral("\u2026") + name + suffix, Qt::ElideRight, width);
}

} // namespace

CDownloadDialog::CDownloadDialog(const CBLDCParameters& parameters, QWidget* parent)
    : CDownloadDialog(CDownloadThread::SettingsFor(parameters), parent)
{
    OfferChoice();
}

CDownloadDialog::CDownloadDialog(CDownloadThread::Settings settings, QWidget* parent)
    : CTemplateDialog(Res::DialogTemplate(Res::IDD_DOWNLOAD), parent)
    , m_settings(std::move(settings))
{
    BuildTemplate();
    m_status = Item<QLabel>(Res::IDC_DOWNLOAD_STATUS);
    m_abortButton = Item<QPushButton>(Dlg::IdCancel);
    m_progress = Item<QProgressBar>(Res::IDC_DOWNLOAD_PROGRESS);
    m_statusWidth = m_status->width();

    // The free band between the bar and the button holds one line of text.
    m_image = new QLabel(this);
    m_image->setObjectName(QStringLiteral("downloadImage"));
    const QRect bar = m_progress->geometry();
    const int top = bar.bottom() + 1;
    m_image->setGeometry(bar.left(), top, bar.width(), std::max(m_abortButton->geometry().top() - top, 1));
    m_image->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    ShowImage();
}

void CDownloadDialog::ShowImage()
{
    const QString image = m_settings.image.Describe();
    const QString prefix = QStringLiteral("Image: ");
    const QString suffix = m_bChosen ? QStringLiteral(" (chosen for %1)").arg(m_variant) : QString();
    const QString line = image.isEmpty() ? QStringLiteral("Image: none") : prefix + image + suffix;
    m_image->setStyleSheet(QString());
    if (m_settings.image.GetSource() == CFirmwareImage::Source::File)
        m_image->setText(ElidedPathLine(m_image->fontMetrics(), m_image->width(), prefix, image, suffix));
    else
        m_image->setText(m_image->fontMetrics().elidedText(line, Qt::ElideMiddle, m_image->width()));
    m_image->setToolTip(line);
}

void CDownloadDialog::OfferChoice()
{
    // Only where the variant file the settings name is not in its folder.
    const CFirmwareImage& image = m_settings.image;
    if (image.GetSource() == CFirmwareImage::Source::File || image.FileName().isEmpty())
        return;
    m_variant = image.FileName();
    const QString chosen = CFirmwareImage::ChosenFile(m_variant);
    if (!chosen.isEmpty() && QFileInfo(chosen).isFile()) {
        m_settings.image = CFirmwareImage::FromFile(chosen);
        m_bChosen = true;
    }
    // In the free room right of the button, its right edge on the bar's.
    m_chooseButton = new QPushButton(QStringLiteral("Choose file..."), this);
    m_chooseButton->setObjectName(QStringLiteral("chooseFirmwareFile"));
    m_chooseButton->setAutoDefault(false);
    m_chooseButton->setToolTip(QStringLiteral("Send an Intel HEX file of your choice in place of %1").arg(m_variant));
    const QRect button = m_abortButton->geometry();
    const int width = std::max(button.width(), m_chooseButton->sizeHint().width());
    m_chooseButton->setGeometry(m_progress->geometry().right() + 1 - width, button.top(), width, button.height());
    m_chooseButton->setEnabled(false); // until the worker has ended
    connect(m_chooseButton, &QPushButton::clicked, this, &CDownloadDialog::OnChooseFile);
    ShowImage();
}

void CDownloadDialog::OnChooseFile()
{
    if (m_pThread && m_pThread->isRunning())
        return;
    const QString current = m_bChosen ? QFileInfo(m_settings.image.FilePath()).absolutePath() : m_settings.image.Folder();
    const QString path = FileDialogs::PromptOpenFile(this, QStringLiteral("Firmware file for %1").arg(m_variant),
                                                     QStringLiteral("Intel HEX Files (*.hex *.ihx);;All Files (*)"),
                                                     QFileInfo(current).isDir() ? current : QDir::homePath());
    if (path.isEmpty())
        return;
    // Checked as the variant file would be; only a file that passes is remembered. The worker
    // checks it again and tells what is wrong with one that does not.
    CFirmwareImage chosen = CFirmwareImage::FromFile(path);
    CFirmwareImage probe = chosen;
    if (probe.Read())
        CFirmwareImage::RememberChosenFile(m_variant, path);
    m_settings.image = std::move(chosen);
    m_bChosen = true;
    ShowImage();
    StartWorker();
}

CDownloadDialog::~CDownloadDialog()
{
    StopWorker();
}

void CDownloadDialog::showEvent(QShowEvent* event)
{
    if (FirstShow(event, m_bInitDone))
        OnInitDialog();
    CTemplateDialog::showEvent(event);
}

void CDownloadDialog::OnInitDialog()
{
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_status->clear();
}

QString CDownloadDialog::AbortQuestion()
{
    return QStringLiteral("Abort the download?\nThe board will hold a partial image and must be loaded again "
                          "before the motor starts.");
}

QString CDownloadDialog::PartialImageText()
{
    return QStringLiteral("The board holds a partial image: load it again before the motor starts.");
}

int CDownloadDialog::DoModal()
{
    StartWorker();
    const int result = exec();
    StopWorker();
    return result;
}

void CDownloadDialog::StartWorker()
{
    StopWorker();
    m_syncAttempts = 0;
    m_bClosed = false;
    m_bTransferring = false;
    m_bEnded = false;
    // A board left with a partial image keeps it until a download completes.
    if (m_chooseButton) {
        // A new download of the chosen file: the dialog starts over.
        m_chooseButton->setEnabled(false);
        m_abortButton->setText(QStringLiteral("Abort"));
        m_progress->setValue(0);
        SetStatusText(QString());
    }
    // Queued to this dialog: the reports are shown once the dialog is up, and never after it
    // closed (StopWorker cuts them off first).
    m_pThread = std::make_unique<CDownloadThread>(m_settings);
    CDownloadThread* worker = m_pThread.get();
    connect(worker, &CDownloadThread::SetDownloadProgress, this,
            [this](int percent) { OnDownloadMessage(ID_SET_DOWNLOAD_PROGRESS, percent); }, Qt::QueuedConnection);
    connect(worker, &CDownloadThread::DownloadStatusChanged, this,
            [this](int status) { OnDownloadMessage(ID_DOWNLOAD_STATUS, status); }, Qt::QueuedConnection);
    connect(worker, &CDownloadThread::TransmissionFailed, this, &CDownloadDialog::OnTransmissionFailed,
            Qt::QueuedConnection);
    if (m_chooseButton)
        connect(worker, &QThread::finished, m_chooseButton, [button = m_chooseButton] { button->setEnabled(true); },
                Qt::QueuedConnection);
    worker->start(QThread::NormalPriority);
}

void CDownloadDialog::StopWorker()
{
    m_bClosed = true;
    if (!m_pThread)
        return;
    disconnect(m_pThread.get(), nullptr, this, nullptr);
    // The worker stops at its next read or write (it waits in short slices) and closes its port.
    m_pThread->Abort();
    m_pThread->wait();
}

bool CDownloadDialog::TransferUnderWay() const
{
    return m_bTransferring && !m_bEnded && !m_bClosed && m_pThread && !m_pThread->isFinished();
}

void CDownloadDialog::reject()
{
    // A worker that has just ended may have reports on their way: they tell how it ended.
    if (m_pThread && m_pThread->isFinished() && !m_bClosed)
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    if (TransferUnderWay()) {
        // The transfer goes on while the user decides; its end takes the question away.
        m_bAsking = true;
        const int answer = Msg::Show(AbortQuestion(), windowTitle(), Msg::YesNo | Msg::IconWarning);
        m_bAsking = false;
        if (answer != Msg::IdYes)
            return;
        if (m_pThread && m_pThread->isFinished() && !m_bClosed)
            QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
        if (TransferUnderWay()) {
            // Stopped, the dialog stays to say what the board holds now; closing it again ends it.
            StopWorker();
            SetStatusText(QStringLiteral("Download aborted."));
            ShowPartialImage();
            m_abortButton->setText(QStringLiteral("OK"));
            return;
        }
    }
    StopWorker();
    CTemplateDialog::reject();
}

void CDownloadDialog::ShowPartialImage()
{
    m_outcome = Outcome::PartialImage;
    ShowImage(); // the image line, then the warning over it
    const QString text = PartialImageText();
    m_image->setStyleSheet(QStringLiteral("color: #c01818;"));
    m_image->setText(m_image->fontMetrics().elidedText(text, Qt::ElideMiddle, m_image->width()));
    m_image->setToolTip(text + QLatin1Char('\n') + m_image->toolTip());
}

void CDownloadDialog::SetStatusText(const QString& text)
{
    // A longer text grows to the right inside the group's frame; beyond that it is shortened
    // in the middle, whole in the tooltip.
    // The group's frame runs with the bar; the line keeps the inset it has on the left.
    const QRect bar = m_progress->geometry();
    const int right = bar.right() - (m_status->x() - bar.left());
    const int room = std::max(right - m_status->x() + 1, m_statusWidth);
    m_statusText = text;
    const int need = m_status->fontMetrics().horizontalAdvance(text) + 2;
    m_status->resize(std::clamp(need, m_statusWidth, room), m_status->height());
    m_status->setText(m_status->fontMetrics().elidedText(text, Qt::ElideMiddle, m_status->width()));
    m_status->setToolTip(need > m_status->width() ? text : QString());
}

void CDownloadDialog::OnDownloadMessage(int message, int wParam)
{
    if (m_bClosed)
        return;
    if (message == ID_SET_DOWNLOAD_PROGRESS) {
        m_progress->setValue(wParam);
        return;
    }
    if (message != ID_DOWNLOAD_STATUS)
        return;
    if (wParam == StatusSyncAttempt)
        ++m_syncAttempts;
    QString text = CDownloadThread::StatusText(wParam, m_syncAttempts, m_settings.image);
    if (text.isEmpty())
        return;
    // A broken file: its line and what is wrong there, as the command line tells it. The worker
    // wrote the detail before it sent the status.
    if (wParam == StatusHexError && m_pThread && !m_pThread->Detail().isEmpty()) {
        // The image line below names the file already: the status keeps the room for the reason.
        QString detail = m_pThread->Detail();
        const QString file = m_settings.image.Describe() + QStringLiteral(", ");
        if (detail.startsWith(file))
            detail.remove(0, file.size());
        text += QStringLiteral(" (%1)").arg(detail);
    }
    SetStatusText(text);
    if (wParam == StatusDownloading) {
        m_bTransferring = true;
    } else if (wParam != StatusSyncAttempt) {
        m_bEnded = true;
        if (wParam == StatusComplete)
            m_outcome = Outcome::Complete;
        else if (m_bTransferring)
            ShowPartialImage(); // broken off on the way (the port failed or went away)
    }
    // Every final status ends the download: there is nothing left to abort.
    if (m_bEnded)
        EndQuestion();
}

void CDownloadDialog::EndQuestion()
{
    m_abortButton->setText(QStringLiteral("OK"));
    // "Abort the download?" has no object any more: it goes, and the dialog shows how it ended.
    if (m_bAsking) {
        m_bAsking = false;
        Msg::CloseShowing(Msg::IdNo);
    }
}

void CDownloadDialog::OnTransmissionFailed()
{
    if (m_bClosed)
        return;
    m_bEnded = true;
    ShowPartialImage();
    EndQuestion();
    Msg::Show(CDownloadThread::TransmissionFailedText() + QLatin1Char('\n') + CDownloadThread::TransmissionFailedHint(),
              QStringLiteral("Error"), Msg::Ok | Msg::IconWarning);
}
