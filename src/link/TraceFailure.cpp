#include "link/TraceFailure.h"

#include "files/TextFile.h"
#include "platform/Message.h"
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QThread>

namespace {
bool g_reported = false;
} // namespace

namespace TraceFailure {

void Report(const QString& fileName, const QString& reason)
{
    if (g_reported)
        return;
    // Set before the message is shown, so that a failure meanwhile cannot raise a second one.
    g_reported = true;
    const QString text = QStringLiteral("The trace %1 cannot be written: %2\nThe link goes on without it.")
                             .arg(Paths::TracePath(fileName), reason.isEmpty() ? QStringLiteral("Unknown error") : reason);
    const auto show = [text] { Msg::Show(text, QStringLiteral("Warning"), Msg::Ok | Msg::IconWarning); };
    QCoreApplication* app = QCoreApplication::instance();
    // With an event loop running, the message waits until the caller has returned to it. Without
    // one a queued call might never run, so it is shown at once.
    if (app && QThread::currentThread()->loopLevel() > 0)
        QMetaObject::invokeMethod(app, show, Qt::QueuedConnection);
    else
        show();
}

void Check(const CTextFile& trace, const QString& fileName)
{
    if (trace.Failed())
        Report(fileName, trace.ErrorString());
}

void Rearm()
{
    g_reported = false;
}

} // namespace TraceFailure
