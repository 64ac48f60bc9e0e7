#pragma once

#include "platform/Clock.h"
#include "record/RunFile.h"

#include <QObject>
#include <QString>
#include <QTimer>

class CBoardLink;

// Plays a run file into a listening board link as if the board spoke, reading the file as it
// plays when the run comes with a stream (OpenRunFile): every recorded delivery
// goes into the link's receive path (traces, receiver, dispatch, the link's signals, everything
// that listens), the bytes the tool sent then and the port's openings go to the link's traffic
// for the monitor, and the settings of the run's "set" lines into the link's parameter set
// before the bytes they decode. The link's port is put in playback first, so nothing is sent:
// not the answers the link would give, nor what the user does meanwhile.
class CRunReplayer final : public QObject {
    Q_OBJECT
public:
    // The board link must listen already and outlive the replayer. `name` stands for the
    // port ("replay of run.tqrun").
    CRunReplayer(CBoardLink& link, RunFile run, const QString& name, const CClock& clock = CClock::System(),
                 QObject* parent = nullptr);

    // Plays the next record at once; false when none was left.
    bool PlayNext();
    // Plays the rest on the event loop: at `speed` times the recorded pace (1 as it happened),
    // or with 0 as fast as the event loop allows, in slices of a few milliseconds so that the
    // window keeps its ticks and its input.
    void Play(double speed);
    // Holds it where it is (Play goes on).
    void Pause();
    bool Playing() const { return m_bPlaying; }
    bool AtEnd() const { return !m_bHaveNext; }
    qsizetype Played() const { return m_nPlayed; }
    double Speed() const { return m_speed; }
    // Why the replay ended before the end of the recording: a line of the file that is wrong or
    // cannot be read, or a file cut short (no "end" line); empty otherwise.
    const QString& Problem() const { return m_strProblem; }
    // The problem is a line that is wrong or cannot be read, not a file cut short.
    bool WrongLine() const { return m_bWrongLine; }
    // The earliest and the latest time among the records played so far (not the settings);
    // 0 before the first.
    qint64 EarliestUs() const { return m_nEarliestUs; }
    qint64 LatestUs() const { return m_nLatestUs; }

signals:
    // Every record has been played.
    void Finished();

private:
    void Step();
    // Takes the record after the one to play next (from the records held, then the stream).
    void Fetch();

    CBoardLink& m_link;
    RunFile m_run;
    const CClock& m_clock;
    QTimer m_timer;
    size_t m_nHeld = 0; // the next of m_run.events to fetch
    RunEvent m_next;    // the record to play next, when m_bHaveNext
    bool m_bHaveNext = false;
    bool m_bEnded = false; // an "end" record was played
    qsizetype m_nPlayed = 0;
    QString m_strProblem;
    bool m_bWrongLine = false;
    bool m_bTimed = false; // a record with a time was played
    qint64 m_nEarliestUs = 0;
    qint64 m_nLatestUs = 0;
    bool m_bPlaying = false;
    double m_speed = 1.0;
    qint64 m_nStartedMs = 0; // the clock when Play began
    qint64 m_nStartedUs = 0; // the run's time then
};
