#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

class CBLDCParameters;

// The firmware a download sends and where it comes from: the variant file that the settings
// name, in the "Hex Files Location" folder, when it exists; else the image built into the
// program, when the build has one; else nothing. Choosing only looks at the folder; Read takes
// in every record and checks it before anything goes to the board.
class CFirmwareImage final {
public:
    enum class Source { None, File, BuiltIn };

    struct Record {
        int line = 0; // 1-based line of the image
        int address = 0;
        int type = 0;
        std::vector<uint8_t> data;
    };

    // Where the download writes the configuration byte, after the image.
    static constexpr int kConfigurationAddress = 0x17FF;
    // A hex file larger than this is not a firmware image of a 64 KiB chip.
    static constexpr qint64 kMaxFileSize = 4 * 1024 * 1024;

    // The firmware file name for the settings; empty for a BLDC mode that names none.
    static QString VariantFileName(int bldcMode, bool record, bool comparators, const QString& clock);
    // The built-in records (empty in a build without an image).
    static std::span<const char* const> BuiltIn();

    // The image for the settings: variant file in the native form of the hex folder, else builtIn.
    static CFirmwareImage Choose(const CBLDCParameters& parameters);
    static CFirmwareImage Choose(const QString& fileName, const QString& folder, std::span<const char* const> builtIn);
    // A file the user named (the command line's --hex), whether or not it exists.
    static CFirmwareImage FromFile(const QString& path);
    // The file the user chose in the Download dialog for a variant whose file was missing,
    // kept in the profile per variant (section "Firmware Files", the variant's file name as
    // key); empty when none was chosen.
    static QString ChosenFile(const QString& variantFileName);
    static void RememberChosenFile(const QString& variantFileName, const QString& path);
    static CFirmwareImage FromLines(std::span<const char* const> lines);

    Source GetSource() const { return m_source; }
    // The file sent, or for Source::None the file looked for (empty when no name applies).
    QString FilePath() const { return m_path; }
    QString FileName() const { return m_fileName; }
    QString Folder() const { return m_folder; }
    // What the user is told is being sent: the file's path, or "built-in image".
    QString Describe() const;
    // Why nothing can be sent (Source::None), e.g. "No firmware file X.hex in /home/u/BLDC/T452/".
    QString Missing() const;

    // Reads and checks every record up to the first end record. False when a record is
    // unreadable, the file cannot be read or is too large, or the end record is missing (a
    // file cut short); Error() then says which line and why.
    bool Read();
    // The same on a hex file's content already in memory (lines end in CR LF, LF or nothing).
    bool ReadContent(const QByteArray& content);
    // The same with the checks of a file from disk on top (Read does these for a file): a
    // record the reader would take but that would load wrong is refused with its line and why
    // (a second record or anything but spaces after the checksum, a record past 0xFFFF, a
    // non-zero extended base, an unknown type, data at the configuration byte's 0x17FF, an end
    // record with data, a start address record of other than 4 bytes, data that gives an
    // address another value than an earlier line did, naming both lines) and so is a file
    // without a data record. Blank lines are skipped; a line end of CR alone is refused, as the
    // standard tools refuse it. The same record twice is taken: it loads the same bytes.
    bool ReadFileContent(const QByteArray& content);

    const std::vector<Record>& Records() const { return m_records; }
    // Lines up to and including the end record: the base of the download's progress.
    int LineCount() const { return m_lineCount; }
    QString Error() const { return m_error; }

private:
    bool ReadLines(const QList<QByteArray>& lines, bool fileChecks);
    // What is wrong with a record read from a file's line (empty when nothing).
    static QString FileFault(std::string_view line, const Record& record);
    // A data record that gives an address of those already given another value (empty when
    // none); notes its own bytes otherwise.
    static QString Overlap(const Record& record, std::vector<int>& givenBy, std::vector<uint8_t>& given);

    Source m_source = Source::None;
    QString m_path;
    QString m_fileName;
    QString m_folder;
    std::vector<QByteArray> m_builtIn; // copied so the image can travel to another thread

    std::vector<Record> m_records;
    int m_lineCount = 0;
    QString m_error;
};
