#pragma once

#include <QList>
#include <QString>

// A running simulated board (torquell-boardsim) tells which pseudo-terminal it serves with a
// small file in the user's runtime folder, so that the Ports dialog and `torquell-cli ports`
// can offer it as "simulated board" without anybody typing its path. The file goes when the
// board ends; one left by a board that was killed is ignored, as is one whose device is gone.
namespace SimulatedBoards {

inline constexpr const char* kDescription = "simulated board";

struct CBoard {
    QString device; // "/dev/pts/3"
    qint64 pid = 0; // the board's process
};

// $XDG_RUNTIME_DIR/torquell; without a usable XDG_RUNTIME_DIR a folder of the user's own in the
// temporary folder (torquell-<uid>). Made when missing; empty when it cannot be had, or when
// others may write into it.
QString Folder();

// The boards running now, sorted by device.
QList<CBoard> Running();

// The announcement of one board: written when made, removed when it goes.
class CAnnouncement final {
public:
    CAnnouncement(const QString& device, qint64 pid);
    ~CAnnouncement();
    CAnnouncement(const CAnnouncement&) = delete;
    CAnnouncement& operator=(const CAnnouncement&) = delete;

    // The file written; empty when it could not be, with the reason in Error().
    QString Path() const { return m_path; }
    QString Error() const { return m_error; }

private:
    QString m_path;
    QString m_error;
};

} // namespace SimulatedBoards
