#include "download/FirmwareImage.h"

#include "download/BuiltInFirmware.h"
#include "params/BLDCParameters.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "protocol/HexRecord.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>

namespace {
const QString kBuiltInImage = QStringLiteral("built-in image");
const QString kChosenFilesSection = QStringLiteral("Firmware Files");
} // namespace

// Mode 0 with recording at 10MHz gives BLDC_HallSensors_Record_10MHZ.hex. The comparators flag
// counts in mode 1 only, a clock text other than "10MHz" selects the 10667MHZ file, and other
// modes give an empty name. The spellings "Sensorless" and "SensorLess" both occur and must stay
// as they are, because they matter on file systems that distinguish case.
QString CFirmwareImage::VariantFileName(int bldcMode, bool record, bool comparators, const QString& clock)
{
    const QString speed = clock == QLatin1String("10MHz") ? QStringLiteral("10MHZ") : QStringLiteral("10667MHZ");
    QString stem;
    if (bldcMode == 0)
        stem = record ? QStringLiteral("BLDC_HallSensors_Record_") : QStringLiteral("BLDC_HallSensors_");
    else if (bldcMode == 1 && !comparators)
        stem = record ? QStringLiteral("BLDC_Sensorless_Record_") : QStringLiteral("BLDC_Sensorless_");
    else if (bldcMode == 1)
        stem = record ? QStringLiteral("BLDC_SensorLess_Comparators_Record_") : QStringLiteral("BLDC_SensorLess_Comparators_");
    else
        return QString();
    return stem + speed + QStringLiteral(".hex");
}

std::span<const char* const> CFirmwareImage::BuiltIn()
{
    // A null table or a count of 0 becomes an empty span, which Choose takes as having no built-in
    // image.
    if (!g_firmwareImage || g_firmwareRecordCount <= 0)
        return {};
    return {g_firmwareImage, size_t(g_firmwareRecordCount)};
}

CFirmwareImage CFirmwareImage::Choose(const CBLDCParameters& parameters)
{
    return Choose(VariantFileName(parameters.m_nBldcMode, parameters.m_bRecordMode, parameters.m_bComparatorsMode,
                                  parameters.m_strClock),
                  Paths::NativePath(parameters.m_strHexFolder), BuiltIn());
}

// A file in the folder takes precedence over the built-in lines. With neither, the image keeps the
// source None, but still carries the name and folder that Missing puts in its message.
CFirmwareImage CFirmwareImage::Choose(const QString& fileName, const QString& folder,
                                      std::span<const char* const> builtIn)
{
    CFirmwareImage image;
    image.m_fileName = fileName;
    image.m_folder = folder;
    if (!fileName.isEmpty())
        image.m_path = QDir(folder).filePath(fileName);
    // isFile also rules out a directory that happens to bear the firmware's name.
    if (!image.m_path.isEmpty() && QFileInfo(image.m_path).isFile()) {
        image.m_source = Source::File;
        return image;
    }
    if (!builtIn.empty()) {
        // FromLines returns a fresh image, so the name and folder have to be set again; the path
        // of the file that was not found is dropped.
        image = FromLines(builtIn);
        image.m_fileName = fileName;
        image.m_folder = folder;
    }
    return image;
}

// Does not test whether the file exists: a wrong path still gives the source File, and Read
// reports the failure.
CFirmwareImage CFirmwareImage::FromFile(const QString& path)
{
    CFirmwareImage image;
    image.m_source = Source::File;
    image.m_path = path;
    const QFileInfo info(path);
    image.m_fileName = info.fileName();
    image.m_folder = info.path();
    return image;
}

// The variant's file name is the key, so each combination of settings remembers its own choice.
// Settings without a variant have no key, and nothing is looked up or stored for them.
QString CFirmwareImage::ChosenFile(const QString& variantFileName)
{
    if (variantFileName.isEmpty())
        return QString();
    return Profile::GetString(kChosenFilesSection, variantFileName);
}

void CFirmwareImage::RememberChosenFile(const QString& variantFileName, const QString& path)
{
    if (!variantFileName.isEmpty())
        Profile::WriteString(kChosenFilesSection, variantFileName, path);
}

CFirmwareImage CFirmwareImage::FromLines(std::span<const char* const> lines)
{
    CFirmwareImage image;
    image.m_source = Source::BuiltIn;
    // A null entry is kept as an empty line, so the line numbers in messages still match the
    // table.
    for (const char* line : lines)
        image.m_builtIn.emplace_back(line ? line : "");
    return image;
}

QString CFirmwareImage::Describe() const
{
    switch (m_source) {
    case Source::File: return QDir::toNativeSeparators(m_path);
    case Source::BuiltIn: return kBuiltInImage;
    case Source::None: break;
    }
    return QString();
}

QString CFirmwareImage::Missing() const
{
    const QString folder = QDir::toNativeSeparators(m_folder);
    // The name is empty when the settings match no variant, so the message can give only the
    // folder.
    if (m_fileName.isEmpty())
        return QStringLiteral("No firmware file for these settings in %1").arg(folder);
    return QStringLiteral("No firmware file %1 in %2").arg(m_fileName, folder);
}

bool CFirmwareImage::Read()
{
    m_records.clear();
    m_lineCount = 0;
    m_error.clear();
    switch (m_source) {
    case Source::None:
        m_error = Missing();
        return false;
    case Source::BuiltIn: {
        QList<QByteArray> lines;
        for (const QByteArray& line : m_builtIn)
            lines.append(line);
        // The built-in lines skip the file checks but still need valid records and an end record.
        return ReadLines(lines, false);
    }
    case Source::File: break;
    }
    QFile file(m_path);
    // A path that does not exist passes this test on purpose, so that the failed open below
    // supplies the system's own error text.
    if (QFileInfo(m_path).exists() && !QFileInfo(m_path).isFile()) {
        m_error = QStringLiteral("%1: not a file").arg(QDir::toNativeSeparators(m_path));
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(m_path), file.errorString());
        return false;
    }
    if (file.size() > kMaxFileSize) {
        m_error = QStringLiteral("%1: larger than %2 bytes, not a firmware image")
                      .arg(QDir::toNativeSeparators(m_path))
                      .arg(kMaxFileSize);
        return false;
    }
    // Asks for one byte more than the limit, so a file that grew after the size test, or whose
    // reported size was too small, is still caught.
    const QByteArray content = file.read(kMaxFileSize + 1);
    if (file.error() != QFileDevice::NoError || content.size() > kMaxFileSize) {
        m_error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(m_path), file.errorString());
        return false;
    }
    if (!ReadFileContent(content)) {
        m_error.prepend(QDir::toNativeSeparators(m_path) + QStringLiteral(", "));
        return false;
    }
    return true;
}

namespace {

QList<QByteArray> splitLines(const QByteArray& content)
{
    QList<QByteArray> lines = content.split('\n');
    // Removes one empty piece at most: "a\nb\n" gives two lines, while an empty line before the
    // end stays and is parsed like the others. Empty content gives an empty list, which ReadLines
    // reports as "no records".
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast(); // the terminator of the last line
    return lines;
}

bool blankLine(std::string_view line)
{
    return line.find_first_not_of(" \t") == std::string_view::npos;
}

} // namespace

bool CFirmwareImage::ReadContent(const QByteArray& content)
{
    return ReadLines(splitLines(content), false);
}

bool CFirmwareImage::ReadFileContent(const QByteArray& content)
{
    return ReadLines(splitLines(content), true);
}

QString CFirmwareImage::FileFault(std::string_view line, const Record& record)
{
    // The record's own characters: ':', length, address, type, data and checksum.
    const size_t recordLength = 11 + 2 * record.data.size();
    const std::string_view rest = line.substr(std::min(recordLength, line.size()));
    if (rest.find(':') != std::string_view::npos)
        return QStringLiteral("two records on one line");
    if (rest.find_first_not_of(' ') != std::string_view::npos)
        return QStringLiteral("characters other than spaces after the checksum");
    const int count = int(record.data.size());
    switch (record.type) {
    case kHexRecordData:
        // The loader's addresses end at 0xFFFF; the rest would wrap round to 0x0000.
        if (record.address + count > 0x10000)
            return QStringLiteral("the record runs past 0xFFFF");
        if (record.address <= kConfigurationAddress && kConfigurationAddress < record.address + count)
            return QStringLiteral("data at 0x17FF, where the download puts the configuration byte");
        return QString();
    case kHexRecordEnd:
        if (count != 0)
            return QStringLiteral("an end record of length %1 (an end record has no data)").arg(count);
        return QString();
    case kHexRecordSegment:
    case kHexRecordLinear:
        // The download sends 16-bit addresses only: a base other than 0 would put the data
        // that follows at the wrong place.
        if (count != 2)
            return QStringLiteral("an extended address record without 2 data bytes");
        if (record.data[0] != 0 || record.data[1] != 0)
            return QStringLiteral("an extended address base other than 0");
        return QString();
    case kHexRecordStartSegment:
    case kHexRecordStartLinear:
        // A start address: nothing to load, but one of another length is no start record.
        if (count != 4)
            return QStringLiteral("a start address record without 4 data bytes");
        return QString();
    default: return QStringLiteral("unknown record type %1").arg(QString::asprintf("%02X", record.type));
    }
}

bool CFirmwareImage::ReadLines(const QList<QByteArray>& lines, bool fileChecks)
{
    m_records.clear();
    m_lineCount = 0;
    m_error.clear();
    auto refuse = [this](QString error) {
        m_error = std::move(error);
        m_records.clear();
        return false;
    };
    std::array<uint8_t, 256> data{};
    // For a file: the line that gave each address its byte (0: none yet). Two records that
    // give one address different values leave the board with neither's firmware.
    std::vector<int> givenBy(fileChecks ? 0x10000 : 0, 0);
    std::vector<uint8_t> given(givenBy.size(), 0);
    bool anyRecord = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray& text = lines[i];
        const int lineNumber = int(i + 1);
        const std::string_view line = StripLineEnd(std::string_view(text.constData(), size_t(text.size())));
        if (fileChecks && blankLine(line))
            continue;
        anyRecord = true;
        // The tools that read hex files take LF and CR LF only; a file of old Mac line ends
        // reads as one line, which must not be taken for a record followed by others.
        if (fileChecks && line.find('\r') != std::string_view::npos)
            return refuse(QStringLiteral("line %1: a carriage return alone ends a line (lines end in CR LF or LF)")
                              .arg(lineNumber));
        Record record;
        record.line = lineNumber;
        int count = 0;
        if (!ParseHexRecord(line, data, record.address, count, record.type))
            return refuse(QStringLiteral("line %1: not a valid hex record").arg(lineNumber));
        record.data.assign(data.begin(), data.begin() + count);
        if (fileChecks) {
            QString fault = FileFault(line, record);
            if (fault.isEmpty() && record.type == kHexRecordData)
                fault = Overlap(record, givenBy, given);
            if (!fault.isEmpty())
                return refuse(QStringLiteral("line %1: %2").arg(lineNumber).arg(fault));
        }
        const bool end = record.type == kHexRecordEnd;
        m_records.push_back(std::move(record));
        if (end) {
            if (fileChecks && std::none_of(m_records.begin(), m_records.end(), [](const Record& r) {
                    return r.type == kHexRecordData && !r.data.empty();
                }))
                return refuse(QStringLiteral("line %1: the end record comes before any data record").arg(lineNumber));
            m_lineCount = lineNumber;
            return true;
        }
    }
    return refuse(anyRecord ? QStringLiteral("no end record (the file is cut short)") : QStringLiteral("no records"));
}

QString CFirmwareImage::Overlap(const Record& record, std::vector<int>& givenBy, std::vector<uint8_t>& given)
{
    // FileFault has kept the record inside 0x0000-0xFFFF.
    for (size_t k = 0; k < record.data.size(); ++k) {
        const size_t address = size_t(record.address) + k;
        const uint8_t byte = record.data[k];
        if (givenBy[address] != 0 && given[address] != byte)
            return QStringLiteral("gives 0x%1 the value %2, line %3 gave it %4")
                .arg(QString::asprintf("%04X", unsigned(address)), QString::asprintf("%02X", byte))
                .arg(givenBy[address])
                .arg(QString::asprintf("%02X", given[address]));
        givenBy[address] = record.line;
        given[address] = byte;
    }
    return QString();
}
