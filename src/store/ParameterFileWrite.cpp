// The store's writers: one line of a parameter file each, as printf's "[%s][%s][...]\n" puts it.
#include "store/ParameterFile.h"

#include "files/TextFile.h"

#include <cstring>

namespace {
// One line "[section][key][value]\n" as printf's "%s" puts the three texts: each up to its NUL.
// The line is put together in one buffer and written at once (a line of the tool's files fits
// on the stack).
void writeLine(CTextFile& file, const char* section, const char* key, const char* value, size_t valueLength)
{
    const size_t sectionLength = std::strlen(section);
    const size_t keyLength = std::strlen(key);
    const size_t length = sectionLength + keyLength + valueLength + 7;
    char small[256];
    QByteArray large;
    char* const line = length <= sizeof small ? small : (large.resize(qsizetype(length)), large.data());
    char* out = line;
    const auto put = [&out](const char* text, size_t count) {
        std::memcpy(out, text, count);
        out += count;
    };
    put("[", 1);
    put(section, sectionLength);
    put("][", 2);
    put(key, keyLength);
    put("][", 2);
    put(value, valueLength);
    put("]\n", 2);
    file.Write(QByteArrayView(line, qsizetype(length)));
}
} // namespace

void CParameterFile::WriteInt(CTextFile& file, const char* section, const char* key, int value)
{
    // "0x%.8x": eight lower-case digits of the value as unsigned.
    static constexpr char kDigits[] = "0123456789abcdef";
    char text[10] = {'0', 'x'};
    auto bits = static_cast<uint32_t>(value);
    for (int i = 9; i >= 2; --i, bits >>= 4)
        text[i] = kDigits[bits & 0xfu];
    writeLine(file, section, key, text, sizeof text);
}

void CParameterFile::WriteString(CTextFile& file, const char* section, const char* key, const QString& value)
{
    // One byte per character; a character beyond ISO 8859-1, which no file can have given us,
    // is written as '?'.
    const QByteArray bytes = value.toLatin1();
    writeLine(file, section, key, bytes.constData(), std::strlen(bytes.constData()));
}
