#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <string_view>
#include <unordered_map>
#include <utility>

// The content of a parameter file, read once, with the value of the first line of every
// section and key, so that each lookup of Load costs the same however long the file is.
//
// A file is bytes: lines end with LF (a CR before it is part of the line and, as it always
// follows the value's "]", never part of a field), or with CR in a file without any LF; a NUL
// ends the line's text as it does for a C string. A UTF-8 byte order mark at the start is
// skipped. Lines and fields may be of any length.
class CParameterFile final {
public:
    struct Fields {
        QByteArrayView section;
        QByteArrayView key;
        QByteArrayView value;
    };

    CParameterFile() = default;
    explicit CParameterFile(QByteArray content);

    // Splits one line (without its line break) into its three fields: "[section][key][value]",
    // each field ending at the next "]"; the character before each field is skipped unchecked.
    // A field without its closing "]" is empty, and so are the fields after it.
    static Fields SplitLine(QByteArrayView line);

    // The value of the first line with exactly this section and key (case-sensitive); empty
    // when no line has them.
    QByteArrayView FindValue(QByteArrayView section, QByteArrayView key) const;
    // How many lookups found their section and key: none means the file held no setting.
    int Found() const { return m_nFound; }

private:
    using Key = std::pair<std::string_view, std::string_view>;
    struct KeyHash {
        size_t operator()(const Key& key) const noexcept;
    };

    QByteArray m_content; // the views below point into it
    std::unordered_map<Key, std::string_view, KeyHash> m_firstValues;
    mutable int m_nFound = 0;
};
