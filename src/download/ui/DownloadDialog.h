#pragma once

class CBLDCParameters;

#include "download/DownloadThread.h"
#include "platform/ui/TemplateDialog.h"

#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;

// The Download dialog (template 140): a status line, a progress bar and one button. Running it
// starts the download worker, whose reports become the status text and the bar's position.
// Closing it (the button, Escape, the close box) stops the worker and returns once the worker
// has let go of the port, so the link can open it again at once. While blocks are on their way
// it asks first; once a transfer was broken off, by the user or a failure, it says that the
// board holds a partial image.
class CDownloadDialog final : public CTemplateDialog {
    Q_OBJECT

public:
    // The download of this parameter set's variant to its port.
    explicit CDownloadDialog(const CBLDCParameters& parameters, QWidget* parent = nullptr);
    explicit CDownloadDialog(CDownloadThread::Settings settings, QWidget* parent = nullptr);
    ~CDownloadDialog() override;

    // Starts the worker, runs the dialog modally and returns its result; the worker has ended
    // when it returns.
    int DoModal();

    // The worker's two reports: progress (0 to 100) and status; anything else is left alone.
    void OnDownloadMessage(int message, int wParam);
    void OnTransmissionFailed();

    void reject() override;
    // The file dialog of "Choose file...", then the download of the file chosen.
    void OnChooseFile();
    // The whole status text (the line may show it shortened).
    QString StatusText() const { return m_statusText; }

    // What the board holds once the dialog has closed.
    enum class Outcome {
        Untouched,    // no block was sent (no board, no image, closed while synchronising)
        Complete,     // loaded and started
        PartialImage, // the transfer was broken off: load it again before the motor starts
    };
    Outcome GetOutcome() const { return m_outcome; }
    // The worker has said how the download ended (or the user stopped it): the dialog only
    // shows the outcome now.
    bool Ended() const { return m_bEnded || m_outcome == Outcome::PartialImage; }
    static QString AbortQuestion();
    static QString PartialImageText();

    QLabel* m_status = nullptr;
    QPushButton* m_abortButton = nullptr;
    QProgressBar* m_progress = nullptr;
    // Which image goes to the board, on a line of its own between the bar and the button.
    QLabel* m_image = nullptr;
    // "Choose file...", right of the button, when the settings' variant file is missing: any
    // Intel HEX file, checked as the variant file would be, sent in its place and remembered
    // for that variant. Null when the variant file is there.
    QPushButton* m_chooseButton = nullptr;
    int m_syncAttempts = 0;
    std::unique_ptr<CDownloadThread> m_pThread;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnInitDialog();
    void StartWorker();
    void OfferChoice();
    void ShowImage();
    void SetStatusText(const QString& text);
    void StopWorker();
    // Blocks are on their way: closing now would leave a partial image.
    bool TransferUnderWay() const;
    void ShowPartialImage();
    // The download ended: the button reads OK, and a question about aborting it goes.
    void EndQuestion();

    CDownloadThread::Settings m_settings;
    QString m_variant; // the variant file the settings name, when it is missing
    bool m_bChosen = false; // the image is a file the user chose for the variant
    QString m_statusText;
    int m_statusWidth = 0; // the template's width of the status line
    bool m_bInitDone = false;
    bool m_bClosed = false;
    bool m_bTransferring = false; // the worker has synchronised and sends blocks
    bool m_bEnded = false;        // the worker has reported how it ended
    bool m_bAsking = false;       // "Abort the download?" waits for the user
    Outcome m_outcome = Outcome::Untouched;
};
