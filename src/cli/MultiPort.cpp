#include "cli/MultiPort.h"

#include "cli/Output.h"

#include "platform/Paths.h"
#include "platform/Version.h"

#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <set>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace Cli {

QStringList NamesOf(const QList<PortChoice>& ports)
{
    QStringList names;
    for (const PortChoice& port : ports)
        names << port.given;
    return names;
}

QString DeviceOf(const PortChoice& port)
{
    return port.kind == Paths::PortName::Com ? Paths::ResolveComPort(port.number) : port.given;
}

// False when stdout goes to a pipe or a file, where Draw's cursor codes would end up as stray
// text.
bool StdoutIsTerminal()
{
#ifdef Q_OS_WIN
    return _isatty(_fileno(stdout)) != 0;
#else
    return ::isatty(STDOUT_FILENO) != 0;
#endif
}

CPortLines::CPortLines(const QStringList& ports, bool terminal)
    : m_ports(ports)
    , m_terminal(terminal)
{
    for (int i = 0; i < m_ports.size(); ++i)
        m_texts << QString();
    for (const QString& port : ports)
        m_width = std::max(m_width, port.size());
    if (m_terminal) {
        // What came since the last drawing is drawn by this thread's event loop, however quiet
        // the ports are after it.
        m_timer = std::make_unique<QTimer>();
        m_timer->setInterval(kRedrawMs);
        QObject::connect(m_timer.get(), &QTimer::timeout, [this] {
            std::lock_guard lock(m_mutex);
            DrawIfDue();
        });
        m_timer->start();
    }
}

CPortLines::~CPortLines() = default;

void CPortLines::Set(int index, const QString& text, bool transient)
{
    std::lock_guard lock(m_mutex);
    if (index < 0 || index >= m_texts.size())
        return;
    if (m_terminal) {
        if (m_texts[index] == text)
            return;
        m_texts[index] = text;
        m_dirty = true;
        DrawIfDue();
        return;
    }
    m_texts[index] = text;
    if (!transient)
        PrintOut(QStringLiteral("%1: %2").arg(m_ports[index], text));
}

void CPortLines::DrawIfDue()
{
    if (!m_dirty)
        return;
    if (m_drawn && m_lastDraw.isValid() && m_lastDraw.elapsed() < kRedrawMs)
        return;
    Draw();
}

void CPortLines::Draw()
{
    QByteArray bytes;
    // Back to the first line, then every line cleared and written again.
    if (m_drawn && m_ports.size() > 1)
        bytes += QByteArray("\x1b[") + QByteArray::number(m_ports.size() - 1) + "A";
    for (int i = 0; i < m_ports.size(); ++i) {
        bytes += "\r\x1b[2K";
        bytes += QStringLiteral("%1  %2").arg(m_ports[i].leftJustified(m_width), m_texts[i]).toLocal8Bit();
        if (i + 1 < m_ports.size())
            bytes += '\n';
    }
    std::fputs(bytes.constData(), stdout);
    std::fflush(stdout);
    m_drawn = true;
    m_dirty = false;
    m_shown = m_texts;
    m_lastDraw.start();
}

QStringList CPortLines::Shown() const
{
    std::lock_guard lock(m_mutex);
    return m_shown;
}

void CPortLines::Finish()
{
    std::lock_guard lock(m_mutex);
    if (m_timer)
        m_timer->stop();
    if (m_terminal && m_dirty)
        Draw();
    if (m_terminal && m_drawn) {
        std::fputc('\n', stdout);
        std::fflush(stdout);
        m_drawn = false;
    }
}

CPortJob::CPortJob(const PortChoice& port, const QByteArray& content, CPortLines& lines, int index, const QString& first)
    : m_lines(lines)
    , m_index(index)
{
    m_timer.start();
    m_lines.Set(m_index, first);
    m_outcome = PortOutcome{port.given, DeviceOf(port), QString(), 0, 0, 0};
    m_set.LoadContent(content);
    m_link.emplace(m_set);
    m_link->UsePort(port.given);
}

PortOutcome CPortJob::End()
{
    m_outcome.bytes = m_link->BytesSent();
    m_outcome.seconds = double(m_timer.elapsed()) / 1000.0;
    m_lines.Set(m_index, m_outcome.result);
    return m_outcome;
}

void PrintSummary(const QList<PortOutcome>& outcomes)
{
    const QStringList heads{QStringLiteral("Port"), QStringLiteral("Device"), QStringLiteral("Result"),
                            QStringLiteral("Bytes"), QStringLiteral("Time")};
    QList<QStringList> rows{heads};
    for (const PortOutcome& outcome : outcomes)
        rows << QStringList{outcome.port, outcome.device, outcome.result,
                            outcome.bytes < 0 ? QStringLiteral("-") : QString::number(outcome.bytes),
                            QStringLiteral("%1 s").arg(outcome.seconds, 0, 'f', 1)};
    // A table kept from a production line says which tool wrote it.
    PrintOut(Version::Line(QStringLiteral("torquell-cli")));
    // Numbers to the right, words to the left.
    for (const QString& line : TableLines(rows, {QString(), QString(), 3}))
        PrintOut(line);
}

int WorstCode(const QList<PortOutcome>& outcomes)
{
    // No outcomes at all give 0; codes 0, 2 and 1 give 2.
    int worst = 0;
    for (const PortOutcome& outcome : outcomes)
        worst = std::max(worst, outcome.code);
    return worst;
}

void TellHints(const QList<PortOutcome>& outcomes, const std::function<QString(int code)>& hintFor)
{
    std::set<int> codes;
    for (const PortOutcome& outcome : outcomes)
        codes.insert(outcome.code);
    for (const int code : codes)
        if (const QString hint = hintFor(code); !hint.isEmpty())
            TellHint(hint);
}

QList<PortOutcome> RunOnEveryPort(int count, const std::function<PortOutcome(int index)>& work)
{
    // Each thread writes its own element; a vector never shares or moves them meanwhile.
    std::vector<PortOutcome> outcomes(size_t(std::max(count, 0)));
    std::vector<std::unique_ptr<QThread>> threads;
    QEventLoop loop;
    int running = count;
    for (int i = 0; i < count; ++i) {
        threads.emplace_back(QThread::create([&outcomes, &work, i] { outcomes[size_t(i)] = work(i); }));
        // Queued to the loop's thread, so running is changed only there and needs no lock. A
        // thread that ends before loop.exec() starts leaves its event waiting, so the quit is not
        // lost.
        QObject::connect(threads.back().get(), &QThread::finished, &loop, [&] {
            if (--running == 0)
                loop.quit();
        }, Qt::QueuedConnection);
    }
    for (const auto& thread : threads)
        thread->start();
    if (count > 0)
        loop.exec();
    // The finished signal comes from the thread shortly before it really ends; waiting keeps a
    // QThread from being destroyed while it still runs.
    for (const auto& thread : threads)
        thread->wait();
    return QList<PortOutcome>(outcomes.begin(), outcomes.end());
}

} // namespace Cli
