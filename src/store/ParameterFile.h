#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <deque>
#include <span>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

class CTextFile;

// A table that a parameter file keeps one entry a line, "[section][<keyPrefix><index>][value]",
// the index in decimal as the tool writes it (no sign, no leading zero, at most five digits).
// The texts must outlive every file read with the layout.
struct ParameterTable {
    const char* section;
    const char* keyPrefix;
    int size; // indexes from this one on are no entries
};

// Room for a table's entries that is not written before the scan writes each entry once.
template <class T>
struct UnfilledAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UnfilledAllocator<U>;
    };
    UnfilledAllocator() = default;
    template <class U>
    UnfilledAllocator(const UnfilledAllocator<U>&) noexcept
    {
    }
    template <class U>
    void construct(U* at) noexcept
    {
        ::new (static_cast<void*>(at)) U;
    }
    template <class U, class... Args>
    void construct(U* at, Args&&... args)
    {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
};
using TableEntries = std::vector<int32_t, UnfilledAllocator<int32_t>>;

// The content of a parameter file, read in one pass: each line is scanned once, the entries of
// the tables the reader is given go straight into those tables, and the other lines are kept as
// their keys and values grouped by section, so that Load costs in proportion to the file: a key
// is found among its own section's lines.
//
// A file is bytes: lines end with LF (a CR before it is part of the line and, as it always
// follows the value's "]", never part of a field), or with CR in a file without any LF; a NUL
// ends the line's text as it does for a C string. A UTF-8 byte order mark at the start is
// skipped. Lines and fields may be of any length. Sections and keys are
// compared as bytes.
class CParameterFile final {
public:
    struct Fields {
        QByteArrayView section;
        QByteArrayView key;
        QByteArrayView value;
    };

    CParameterFile() = default;
    explicit CParameterFile(QByteArray content, std::span<const ParameterTable> tables = {});
    CParameterFile(const CParameterFile&) = delete;
    CParameterFile& operator=(const CParameterFile&) = delete;

    // Splits one line (without its line break) into its three fields: "[section][key][value]",
    // each field ending at the next "]"; the character before each field is skipped unchecked.
    // A field without its closing "]" is empty, and so are the fields after it.
    static Fields SplitLine(QByteArrayView line);

    // The value of the first line with exactly this section and key; empty when no line has them.
    // A given table's entry lines are not among the lines: Entries reads them.
    QByteArrayView FindValue(QByteArrayView section, QByteArrayView key) const;
    // How many lookups found their section and key: none means the file held no setting.
    int Found() const { return m_nFound; }

    // The store's readers: the first matching line's value, or the default when there is none,
    // when it is empty, or (ReadInt) when no hexadecimal digit converts.
    int ReadInt(QByteArrayView section, QByteArrayView key, int defaultValue) const;
    QString ReadString(QByteArrayView section, QByteArrayView key, const QString& defaultValue) const;

    // Every line of one section, in the order of the file (none when the file has none).
    class SectionRange;
    SectionRange SectionLines(QByteArrayView section) const;

    // A table's entries: entry i is the low 16 bits of what ScanHex reads from the value of
    // the first line of index i (0 when no digit converts), -1 when no line has index i; the
    // list ends after the highest index found. A table the reader was not given is read from
    // its section's lines now, to the same result.
    const TableEntries& Entries(const ParameterTable& table) const;
    // The index that a key names in a table with this key prefix; -1 when it names none.
    static int EntryIndex(QByteArrayView key, QByteArrayView prefix);

    // What the file's form tells a load (see ParameterText): whether a NUL is in it, and
    // whether its lines end with CR alone.
    QByteArrayView Content() const { return m_content; }
    bool HasNul() const { return m_bHasNul; }
    bool CrOnlyLines() const { return m_bCrOnly; }

    // The C "%x" conversion: white space, an optional sign, an optional 0x / 0X, then
    // hexadecimal digits up to the first other character, modulo 2^32. False (result
    // untouched) when no digit converts.
    static bool ScanHex(QByteArrayView text, int& result);

    // The store's writers, one line each: "[%s][%s][0x%.8x]\n" and "[%s][%s][%s]\n".
    static void WriteInt(CTextFile& file, const char* section, const char* key, int value);
    static void WriteString(CTextFile& file, const char* section, const char* key, const QString& value);

private:
    // The lines in the order of the file, each linked to the next line of its section: one
    // block for the whole file, however many sections it has.
    struct Line {
        QByteArrayView key;
        QByteArrayView value;
        qsizetype next = -1;
    };
    struct Chain {
        qsizetype first = -1;
        qsizetype last = -1;
        int table = -1; // into m_tables when the section is a given table's
    };
    struct Table {
        ParameterTable layout;
        QByteArray head; // "[section][<keyPrefix>", how each of its lines begins
        TableEntries entries;
    };
    class Scan;
    // Reads the lines from begin to end into the sections and tables (ParameterScan.cpp).
    void ScanLines(const char* begin, const char* end, char separator);

    static void AddEntry(Table& table, int index, int32_t value);

    QByteArray m_content; // the views below point into it
    std::vector<Line> m_lines;
    std::unordered_map<std::string_view, Chain> m_sections;
    // The given tables, then those read later from their lines (a deque keeps them in place).
    mutable std::deque<Table> m_tables;
    bool m_bHasNul = false;
    bool m_bCrOnly = false;
    mutable int m_nFound = 0;
};

class CParameterFile::SectionRange final {
public:
    class Iterator final {
    public:
        Iterator(const std::vector<Line>* lines, QByteArrayView section, qsizetype at)
            : m_lines(lines)
            , m_section(section)
            , m_at(at)
        {
        }
        Fields operator*() const
        {
            const Line& line = (*m_lines)[size_t(m_at)];
            return {m_section, line.key, line.value};
        }
        Iterator& operator++()
        {
            m_at = (*m_lines)[size_t(m_at)].next;
            return *this;
        }
        bool operator==(const Iterator& other) const { return m_at == other.m_at; }

    private:
        const std::vector<Line>* m_lines;
        QByteArrayView m_section;
        qsizetype m_at;
    };

    SectionRange(const std::vector<Line>* lines, QByteArrayView section, qsizetype first)
        : m_lines(lines)
        , m_section(section)
        , m_first(first)
    {
    }
    Iterator begin() const { return {m_lines, m_section, m_first}; }
    Iterator end() const { return {m_lines, m_section, -1}; }

private:
    const std::vector<Line>* m_lines;
    QByteArrayView m_section;
    qsizetype m_first;
};
