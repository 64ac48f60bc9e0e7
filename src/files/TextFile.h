#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QByteArrayView>
#include <QFileDevice>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>

class QFile;

// A text-mode output file as the C run-time writes one on Windows: every '\n' goes out as CR LF,
// on every platform, so parameter files, generated sources and traces are byte-identical to the
// Windows form. Formatting is printf's, so the formats of our files stay exact. The text goes to
// a device: a buffer in memory, a file kept open (the traces), or a new file beside its target
// that replaces it only when complete.
//
// The writer is TextFile.cpp; the single-file replace (Replace mode) is FileReplace.cpp, the
// replace of files that belong together (CommitAll) PairReplace.cpp, and the recovery after a
// killed replace (Recover) JournalRecovery.cpp.
class CTextFile final {
public:
    enum Mode {
        Truncate, // create or truncate
        Append,  // create or append
        // Write beside the target; Commit() puts the new file in its place. The target must be
        // a regular file that someone may write (or not exist); a symbolic link is followed and
        // stays. The new file keeps the old one's permission bits (a new one gets the usual
        // ones); another hard link to the old file keeps the old content.
        Replace,
    };

    CTextFile();
    ~CTextFile();
    CTextFile(const CTextFile&) = delete;
    CTextFile& operator=(const CTextFile&) = delete;

    bool Open(const QString& path, Mode mode = Truncate);
    // Writes into memory instead of a file (tests, fuzzing): the same bytes, kept in
    // Content() until the next Open.
    void OpenInMemory();
    bool IsOpen() const { return m_device != nullptr; }
    const QByteArray& Content() const;
    // Why the last Open or a write failed.
    QString ErrorString() const;
    // A write or flush has failed since Open (a full disk, a lost device).
    bool Failed() const { return m_bWriteFailed; }

    void Printf(const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        ;
    void Write(QByteArrayView text);
    // False when what was written could not go to the file.
    bool Flush();

    // Appends "%.*x" of the value: lower-case hexadecimal, at least minDigits digits. Long
    // tables are formatted with it into one text and written at once.
    static void AppendHex(QByteArray& text, uint32_t value, int minDigits);

    // Replace mode: puts the finished file in place of the target; false when that or any
    // write failed, in which case the target is untouched. The other modes just close.
    bool Commit();
    // Replace mode, for files that belong together: every file is finished first, then each
    // replaces its target in turn; when one fails, those already replaced get their old content
    // back. Returns -1 when all are in place, else the index of the file that failed, with every
    // target as it was.
    static int CommitAll(std::initializer_list<CTextFile*> files);
    // Closes; in Replace mode without a Commit the new file is discarded.
    void Close();

    // What a replace killed part way left in `folder`, set right: files that belong together
    // and were being replaced when the program was stopped all get their new content (or all
    // keep their old one when the renames had not begun), and the new files and kept old
    // contents of killed runs go. Called before the program writes into a folder, never for a
    // folder it only reads. Only the user's own journals and side files are acted on (see
    // ReplaceJournal); anything else is left alone, and each journal left alone is named once
    // per process in `warnings`. Leaves alone what a running program is writing. Returns what
    // the user should be told, one text per replace set right (nothing when none was needed).
    static QStringList Recover(const QString& folder, QStringList* warnings = nullptr);
    // Recover, then tells the user (through the message hook) what was set right, as a notice,
    // and which journals were left alone, as warnings.
    static void RecoverAndTell(const QString& folder);

private:
    void Reset();
    bool OpenReplacing(const QString& path);
    void Fail(const QString& reason) const;
    void Push() const;
    bool Finish();
    static int ReplaceTogether(std::span<CTextFile* const> files);

    QIODevice* m_device = nullptr; // where the text goes: m_memory or m_file
    mutable QBuffer m_memory;
    std::unique_ptr<QFileDevice> m_file;
    QFile* m_saveFile = nullptr; // m_file in Replace mode: the new file, under m_strNewName
    QString m_strTarget;         // Replace mode: what the new file replaces
    QString m_strNewName;
    // Text not yet given to the device, line breaks made CR LF (Content() hands it over too).
    mutable QByteArray m_pending;
    mutable bool m_bWriteFailed = false;
    mutable QString m_strError;
    bool m_bKeepPermissions = false;
    QFileDevice::Permissions m_permissions;
};
