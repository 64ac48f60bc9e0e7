#pragma once

#include "link/LinkTraffic.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QObject>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

class CBLDCParameters;

// A run file: every byte of a board link both ways with its time, the port's openings and
// closings, and the settings the link read the board's reports with, so that a replay decodes,
// traces and shows them exactly as the live run did. Text, one record a line ('\n' ends a line;
// a reader also takes "\r\n"):
//
//   torquell-run 1                          the format and its version (first line)
//   # ...                                   a comment (also: an empty line)
//   param <line>                            a line of the parameter file in use when the
//                                           recording began (all of them, in order)
//   set <key>=<value> ...                   the settings that decode the board's reports, from
//                                           here on: clock, pole-pairs, bldc-mode, diagnosis,
//                                           timer13-period (values percent-encoded)
//   open <time> <port>                      the port opened (a negative time: before the
//                                           recording began)
//   tx <time> <hex>                         bytes the tool handed to the port, as one write
//   rx <time> <hex>                         bytes the port delivered from the board, as one
//                                           delivery
//   close <time>                            the port closed or was lost
//   end <time>                              the recording ended
//
// Times are seconds since the recording began, with six decimals; hex is two lower-case digits
// a byte, without spaces. A reader of version 1 passes over lines of keywords it does not know,
// so that version 1 can grow; a file of another version is refused.
namespace RunFormat {

inline constexpr int kVersion = 1;
inline constexpr const char* kMagic = "torquell-run";
// Larger than hours of a busy link (about 36 MB an hour at 9600 baud both ways).
inline constexpr qint64 kFileCap = 512LL * 1024 * 1024;

// The settings of a set that decode what the board reports, as a "set" line's fields
// ("clock=10MHz pole-pairs=1 ...").
QByteArray SettingsOf(const CBLDCParameters& set);
// Takes the settings a "set" line names into the set; the others stay as they are.
void ApplySettings(QByteArrayView fields, CBLDCParameters& set);

} // namespace RunFormat

// One record of a run file, in file order.
struct RunEvent {
    enum Kind : uint8_t { Received, Sent, Opened, Closed, Settings, End };
    Kind kind = Received;
    qint64 us = 0;   // microseconds since the recording began (not for Settings)
    QByteArray data; // the bytes; the port's name (UTF-8); a "set" line's fields
};

// Reads a run file a record at a time, so that what a replay holds does not grow with the
// file: one line at most (a line longer than kLineCap is refused) and the parameter file.
// The parameter file's lines come before the first record, as the writer puts them; a "param"
// line after a record is passed over.
class CRunFileReader final {
public:
    static constexpr qsizetype kLineCap = 16 * 1024 * 1024;

    CRunFileReader();
    ~CRunFileReader();
    CRunFileReader(const CRunFileReader&) = delete;
    CRunFileReader& operator=(const CRunFileReader&) = delete;

    // Opens a regular file of at most RunFormat::kFileCap bytes (or takes bytes in memory) and
    // reads its first line and its parameter file. False, with the reason, when it is no run
    // file of a version this program reads or cannot be read.
    bool Open(const QString& path, QString* error);
    bool OpenContent(const QByteArray& content, QString* error);
    int Version() const { return m_nVersion; }
    const QByteArray& Parameters() const { return m_parameters; }

    // The next record; false at the end of the file, and at a line that is wrong or cannot be
    // read, which Error() then tells ("line N: ...").
    bool Next(RunEvent& event);
    const QString& Error() const { return m_strError; }
    // Whether an "end" line was read: a file without one was cut short.
    bool Ended() const { return m_bEnded; }
    // How much each read asks of the file (64 KB); small pieces show how lines that a read
    // cuts are put together.
    void SetChunkSize(qsizetype bytes) { m_nChunk = std::max<qsizetype>(bytes, 1); }

private:
    bool Start(QString* error);
    // The next line without its line break, or false at the end or on an error.
    bool ReadLine(QByteArrayView& line);
    // 1: a record, 0: a line without one, -1: wrong (m_strError says why).
    int ParseLine(QByteArrayView line, RunEvent& event);
    bool Fail(const QString& what);

    std::unique_ptr<QIODevice> m_device;
    QByteArray m_buffer; // what was read and not yet taken
    qsizetype m_nTaken = 0;
    qsizetype m_nSearched = 0; // no line break before this in m_buffer, from m_nTaken on
    qsizetype m_nChunk = 64 * 1024;
    bool m_bAtEnd = false;
    qsizetype m_nLine = 0;
    int m_nVersion = 0;
    QByteArray m_parameters;
    RunEvent m_pending; // the first record, read while looking for the parameter file
    bool m_bPending = false;
    bool m_bEnded = false;
    QString m_strError;
};

struct RunFile {
    int version = 0;
    QByteArray parameters; // the parameter file's content, lines ending in "\r\n"; may be empty
    std::vector<RunEvent> events;
    // Set by OpenRunFile: the records that follow `events`, read as they are played, and the
    // time of the latest record among the file's last lines (its "end" line in a whole file),
    // read without reading all of it.
    std::unique_ptr<CRunFileReader> stream;
    qint64 streamEndUs = 0;

    // How many link bytes (both ways) and deliveries or writes `events` hold.
    qint64 ByteCount() const;
};

// False, with "line N: what is wrong" (or why the file cannot be read), when it is no run file
// of a version this program reads. These read every record into `events`.
bool ParseRunFile(QByteArrayView content, RunFile& run, QString* error);
bool ReadRunFile(const QString& path, RunFile& run, QString* error);
// Opens the file for a replay: its version and parameter file are read, the records are left
// to `stream`. A line that is wrong further on is told when the replay reaches it.
bool OpenRunFile(const QString& path, RunFile& run, QString* error);

// Records the traffic of a board link into a run file while it is open. Lines go out as they
// come, and reach the disk every second and when the recording ends, so that a run cut short
// by a crash keeps what came before it.
class CRunFileWriter final : public QObject {
    Q_OBJECT
public:
    // The set is written out at Open (SaveContent) and its decoding settings followed.
    CRunFileWriter(const CLinkTraffic& traffic, CBLDCParameters& set, QObject* parent = nullptr);
    ~CRunFileWriter() override;
    CRunFileWriter(const CRunFileWriter&) = delete;
    CRunFileWriter& operator=(const CRunFileWriter&) = delete;

    // Begins a recording (replacing an earlier file): the header, the parameter file, the
    // settings and, when the port is open, when it opened. False, with the system's reason,
    // when the file cannot be written.
    bool Open(const QString& path, QString* error);
    // Ends it with an "end" line; false when something could not be written.
    bool Close();
    bool IsOpen() const { return m_file.isOpen(); }
    const QString& Path() const { return m_strPath; }
    // A write failed since Open; the recording goes on without it.
    bool Failed() const { return !m_strError.isEmpty(); }
    const QString& ErrorString() const { return m_strError; }
    // The link bytes recorded so far, both ways.
    qint64 RecordedBytes() const { return m_nRecorded; }

signals:
    // The first write that failed, with the system's reason.
    void WriteFailed(const QString& reason);

private:
    void OnTraffic(LinkDirection direction, const QByteArray& bytes, qint64 us);
    void WriteLine(const QByteArray& line);
    void Flush();
    QByteArray Time(qint64 us) const;

    const CLinkTraffic& m_traffic;
    CBLDCParameters& m_set;
    QFile m_file;
    QString m_strPath;
    QString m_strError;
    QTimer m_flushTimer;
    QByteArray m_settings; // as last written
    qint64 m_nStart = 0;   // the traffic's time when the recording began
    qint64 m_nRecorded = 0;
};
