#pragma once

#include "cli/CliOptions.h"
#include "cli/LinkSession.h"

#include "params/BLDCParameters.h"

#include <QElapsedTimer>
#include <QList>
#include <QString>

class QTimer;

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace Cli {

class CInterrupts;

// How one board of a command on several ports ended: a row of the summary table.
struct PortOutcome {
    QString port;   // as given: "COM2" or a device path
    QString device; // the device opened
    QString result; // one short text: "complete", "Data trasmission failed.", ...
    qint64 bytes = -1; // bytes sent to the board; -1 when the command counts none
    double seconds = 0;
    int code = 0; // the exit code the command has for this board alone
};

// The ports as given, in order.
QStringList NamesOf(const QList<PortChoice>& ports);
// The device a port given on the command line opens: COMn through the profile, else the path.
QString DeviceOf(const PortChoice& port);

// Each port's progress: on a terminal one line per port, redrawn in place at most every
// kRedrawMs (so that what is written grows with the boards and the time, not with their
// product); otherwise plain lines "PORT: text", one per step, at once. Safe from any thread;
// make it on the thread whose event loop runs while the ports work (its timer draws what
// came since the last drawing).
class CPortLines final {
public:
    static constexpr int kRedrawMs = 100;

    CPortLines(const QStringList& ports, bool terminal);
    ~CPortLines();
    CPortLines(const CPortLines&) = delete;
    CPortLines& operator=(const CPortLines&) = delete;

    // Sets port `index`'s line; plain output prints it unless `transient` (a terminal shows it
    // until the next one).
    void Set(int index, const QString& text, bool transient = false);
    // Draws what is waiting, then moves below the lines before anything else is printed.
    void Finish();
    // The terminal's lines as drawn last (tests).
    QStringList Shown() const;

private:
    void Draw();
    void DrawIfDue();

    mutable std::mutex m_mutex;
    QStringList m_ports;
    QStringList m_texts;
    QStringList m_shown;
    bool m_terminal = false;
    bool m_drawn = false;
    bool m_dirty = false;
    qsizetype m_width = 0;
    QElapsedTimer m_lastDraw;
    std::unique_ptr<QTimer> m_timer;
};

// One board of a command on several ports, made on the thread that serves it: its line says
// `first`, its parameter set holds `content` (Load's bytes; empty for the defaults) and its
// link uses its port. End() gives the outcome with the bytes sent and the time, and puts its
// result on the port's line as it comes: the other boards go on.
class CPortJob final {
public:
    CPortJob(const PortChoice& port, const QByteArray& content, CPortLines& lines, int index, const QString& first);
    CPortJob(const CPortJob&) = delete;
    CPortJob& operator=(const CPortJob&) = delete;

    CLinkSession& Link() { return *m_link; }
    PortOutcome& Outcome() { return m_outcome; }
    PortOutcome End();

private:
    CPortLines& m_lines;
    int m_index;
    QElapsedTimer m_timer;
    PortOutcome m_outcome;
    CBLDCParameters m_set;
    std::optional<CLinkSession> m_link;
};

bool StdoutIsTerminal();

// The table printed after a command on several ports, under the tool's version: port, device,
// result, bytes, time.
void PrintSummary(const QList<PortOutcome>& outcomes);
// The exit code of a command on several ports: the highest of the boards' codes.
int WorstCode(const QList<PortOutcome>& outcomes);
// One hint per kind of failure among the boards, in the order of the codes: `hintFor` gives
// the hint of an exit code, empty for none.
void TellHints(const QList<PortOutcome>& outcomes, const std::function<QString(int code)>& hintFor);

// Runs work(index) for every port at once, each on a thread of its own with its own event loop
// (a board link lives on the thread that made it), while this thread's event loop runs (and
// delivers the interrupts); returns when every one has ended, with their outcomes in order.
QList<PortOutcome> RunOnEveryPort(int count, const std::function<PortOutcome(int index)>& work);

} // namespace Cli
