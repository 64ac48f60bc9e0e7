#pragma once

#include "link/LinkTraffic.h"
#include "protocol/LinkFramer.h"

#include <QObject>

class CMotorLink;
class CTelemetryTrace;

// Writes what a listening board link decodes into a telemetry trace, timed by the link's
// traffic (a replay's recorded time, not the wall clock): plausible speeds and duty cycles,
// status changes, and each Start the tool sent, found in the sent bytes by a framer of its own.
class CTelemetryRecorder final : public QObject {
    Q_OBJECT
public:
    // Link, traffic and trace outlive the recorder.
    CTelemetryRecorder(CMotorLink& link, CLinkTraffic& traffic, CTelemetryTrace& trace, QObject* parent = nullptr);

signals:
    // A Start went out: the run begins again at 0.
    void Started();

private:
    void OnSent(const QByteArray& bytes, qint64 us);

    CLinkTraffic& m_traffic;
    CTelemetryTrace& m_trace;
    CLinkFramer m_sentFramer;
};
