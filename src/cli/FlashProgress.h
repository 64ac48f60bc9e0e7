#pragma once

#include <QString>

namespace Cli {

// Shows the worker's reports: a bar redrawn in place on a terminal, plain lines elsewhere
// (a log of a production line wants a line per step, not a thousand attempts).
class CProgressView final {
public:
    explicit CProgressView(bool terminal)
        : m_terminal(terminal)
    {
    }

    void Progress(int percent);
    void Status(int status, const QString& text);
    // Ends the bar's line before anything else is printed.
    void Finish();

private:
    void Draw();

    bool m_terminal = false;
    bool m_drawn = false;
    int m_percent = 0;
    int m_lastTenth = 0;
    int m_syncs = 0;
    qsizetype m_width = 0;
    QString m_text;
};

} // namespace Cli
