#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <memory>

class QFileDevice;

// A text-mode output file as the C run-time writes one on Windows: every '\n' goes to disk as
// CR LF, on every platform, so parameter files, generated sources and traces are byte-identical
// to the Windows form. Formatting is printf's, so the formats of our files stay exact.
class CTextFile final {
public:
    enum Mode {
        Truncate, // create or truncate
        Append,  // create or append
        Replace, // write a temporary file beside the target; Commit() renames it over the target
    };

    CTextFile();
    ~CTextFile();
    CTextFile(const CTextFile&) = delete;
    CTextFile& operator=(const CTextFile&) = delete;

    bool Open(const QString& path, Mode mode = Truncate);
    // Writes into memory instead of a file (tests, fuzzing): the same bytes, kept in
    // Content() until the next Open.
    void OpenInMemory();
    bool IsOpen() const { return m_file != nullptr || m_bInMemory; }
    const QByteArray& Content() const { return m_memory; }
    QString ErrorString() const;

    void Printf(const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        ;
    void Write(QByteArrayView text);
    void Flush();

    // Appends "%.*x" of the value: lower-case hexadecimal, at least minDigits digits. Long
    // tables are formatted with it into one text and written at once.
    static void AppendHex(QByteArray& text, uint32_t value, int minDigits);

    // Replace mode: moves the finished file over the target; false when that or any write
    // failed, in which case the target is untouched. The other modes just close.
    bool Commit();
    // Closes; in Replace mode without a Commit the temporary file is discarded.
    void Close();

private:
    std::unique_ptr<QFileDevice> m_file;
    bool m_bInMemory = false;
    QByteArray m_memory;
    Mode m_mode = Truncate;
    bool m_bWriteFailed = false;
};
