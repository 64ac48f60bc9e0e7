#include "params/BLDCParameters.h"

#include "params/ParameterFile.h"
#include "params/ParameterText.h"
#include "platform/Message.h"
#include "platform/Profile.h"
#include "platform/RegularFile.h"
#include "platform/TextFile.h"

#include <QVarLengthArray>

#include <cmath>

CBLDCParameters theParameters;

// Parameter files are bytes. Every byte of a section, key or value is one character
// (ISO 8859-1), so whatever a file holds reads back and saves again unchanged; a character
// beyond ISO 8859-1, which no file can have given us, is written as '?'.
namespace {
const QString kNoSection;
const QString kSerialLink = QStringLiteral("Serial Link");
const QString kSystem = QStringLiteral("System Properties");
const QString kInactiveState = QStringLiteral("System Properties\\Inactive State");
const QString kMotor = QStringLiteral("Motor Properties");
const QString kMain = QStringLiteral("Main Properties");

const QString kVersion = QStringLiteral("Version");
const QString kHexFolder = QStringLiteral("Hex Files Location");
const QString kComPort = QStringLiteral("COM Port");
const QString kBridgeModulation = QStringLiteral("Bridge Modulation");
const QString kHighSide = QStringLiteral("High Side");
const QString kLowSide = QStringLiteral("Low Side");
const QString kBldcMode = QStringLiteral("BLDC Mode");
const QString kRecordMode = QStringLiteral("BLDC Record Mode");
const QString kDiagnosisMode = QStringLiteral("BLDC Diagnosis Mode");
const QString kComparatorsMode = QStringLiteral("BLDC Comparators Mode");
const QString kPwmFrequency = QStringLiteral("PWM Frequency");
const QString kClock = QStringLiteral("Clock Frequency");
const QString kBridgeConfiguration = QStringLiteral("Bridge Configuration");
const QString kBridgeDriver = QStringLiteral("Bridge Driver");
const QString kPolePairs = QStringLiteral("Number of Pole-Pairs");
const QString kLockingEvents = QStringLiteral("Number of Locking Events");
const QString kNonSamplingEvents = QStringLiteral("Number of Non Sampling Events");
const QString kMotorDirection = QStringLiteral("Motor Direction");

const QString kFileVersion = QStringLiteral("0.9");
const QString kDefaultHexFolder = QStringLiteral("C:\\BLDC\\T452\\");
const QString kDefaultClock = QStringLiteral("10MHz");

const QString kErrorCaption = QStringLiteral("Error !");

// Points m_pFile and the typed pointer at a file for the length of one Load or Save.
template <typename File>
class CFileInUse final {
public:
    CFileInUse(void*& any, File*& typed, File& file)
        : m_any(any)
        , m_typed(typed)
    {
        m_any = const_cast<void*>(static_cast<const void*>(&file));
        m_typed = &file;
    }
    ~CFileInUse()
    {
        m_any = nullptr;
        m_typed = nullptr;
    }
    CFileInUse(const CFileInUse&) = delete;
    CFileInUse& operator=(const CFileInUse&) = delete;

private:
    void*& m_any;
    File*& m_typed;
};

// Without a heap allocation: Load looks up one key per table entry.
using KeyBytes = QVarLengthArray<char, 128>;

// The text's ISO 8859-1 bytes; false when it has a character beyond, which no file holds.
bool toLatin1(const QString& text, KeyBytes& bytes)
{
    bytes.resize(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c > 0xff)
            return false;
        bytes[i] = static_cast<char>(c);
    }
    return true;
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The C "%x" conversion: white space, an optional sign, an optional 0x / 0X, then hexadecimal
// digits up to the first other character, modulo 2^32. False when no digit converts.
bool scanHex(QByteArrayView text, int& result)
{
    qsizetype i = 0;
    while (i < text.size() && isSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // "0x" with no digit after it converts the "0".
    if (i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')
        && hexDigit(text[i + 2]) >= 0)
        i += 2;
    uint32_t value = 0;
    bool any = false;
    for (; i < text.size(); ++i) {
        const int digit = hexDigit(text[i]);
        if (digit < 0)
            break;
        value = value * 16u + static_cast<uint32_t>(digit);
        any = true;
    }
    if (!any)
        return false;
    if (negative)
        value = 0u - value;
    result = static_cast<int>(value);
    return true;
}

void showError(const char* format, const QString& path)
{
    Msg::Show(QString::fromLatin1(format).arg(path), kErrorCaption, Msg::Ok);
}
} // namespace

CBLDCParameters::CBLDCParameters() = default;
CBLDCParameters::~CBLDCParameters() = default;

// --- derived values

int CBLDCParameters::GetTimerClock() const
{
    return m_strClock == QLatin1String("10MHz") ? 37500000 : 40000000;
}

void CBLDCParameters::ComputeTimer13()
{
    const int clock = GetTimerClock();
    // The product is a 32-bit int as the board's tool always computed it.
    const auto frequency = static_cast<int32_t>(static_cast<uint32_t>(m_nPwmFrequency) * 1000u);
    for (int i = 0; i < 8; ++i) {
        const int counts = clock / (1 << i);
        const double q = frequency == 0 ? 0.0 : std::trunc(static_cast<double>(counts) / frequency);
        if (q >= 0.0 && q < 65536.0) {
            m_nTimer13Divider = i;
            m_nTimer13Period = static_cast<int>(q) - 1;
            return;
        }
    }
}

uint8_t CBLDCParameters::GetPassiveState() const
{
    uint8_t state = 0;
    if (m_nInactiveHighSide == 1)
        state = m_nBridgeConfiguration != 0 ? 0x15 : 0x2A;
    if (m_nInactiveLowSide == 1)
        state |= m_nBridgeConfiguration != 0 ? 0x2A : 0x15;
    return state;
}

// --- store

void CBLDCParameters::Load(const QString& fileName)
{
    m_bSendScalars = true;
    m_bModified = false;

    const bool named = !fileName.isEmpty();
    QString path = named ? fileName : Profile::GetString(QString(), QLatin1String(Profile::kLastFilename));
    QByteArray content;
    if (!path.isEmpty()) {
        // Only a regular file of a sane size: a pipe, a device or a huge file never hangs Load.
        QString reason;
        if (!RegularFile::Read(path, RegularFile::kParameterFileCap, content, reason)) {
            if (named) {
                // Every setting and the file name stay as they were.
                Msg::Show(QStringLiteral("Cannot open %1 file for reading !\n%2").arg(path, reason), kErrorCaption, Msg::Ok);
                return;
            }
            // The profile's last file is gone: start from the defaults, silently.
            path.clear();
            content.clear();
        }
    }
    m_strFileName = path;
    const CParameterFile file(content);
    ReadSettings(file);
    // Missing keys take their defaults quietly; a file that is not one at all is told.
    const QString warning = path.isEmpty() ? QString() : ParameterText::LoadWarning(path, content, file.Found());
    if (!warning.isEmpty())
        Msg::Show(warning, QStringLiteral("Warning"), Msg::Ok | Msg::IconWarning);
}

void CBLDCParameters::LoadContent(const QByteArray& content)
{
    m_bSendScalars = true;
    m_bModified = false;
    ReadSettings(CParameterFile(content));
}

void CBLDCParameters::ReadSettings(const CParameterFile& file)
{
    {
        CFileInUse<const CParameterFile> inUse(m_pFile, m_pReading, file);
        m_strHexFolder = ReadString(kNoSection, kHexFolder, kDefaultHexFolder);
        m_nComPort = ReadInt(kSerialLink, kComPort, 1);
        m_states.Load();
        m_nBridgeModulation = ReadInt(kSystem, kBridgeModulation, 0);
        m_nInactiveHighSide = ReadInt(kInactiveState, kHighSide, 1);
        m_nInactiveLowSide = ReadInt(kInactiveState, kLowSide, 1);
        m_nBldcMode = ReadInt(kSystem, kBldcMode, 1);
        m_bRecordMode = ReadInt(kSystem, kRecordMode, 0) == 1;
        m_bDiagnosisMode = ReadInt(kSystem, kDiagnosisMode, 0) == 1;
        m_bComparatorsMode = ReadInt(kSystem, kComparatorsMode, 0) == 1;
        m_nPwmFrequency = ReadInt(kSystem, kPwmFrequency, 20);
        m_strClock = ReadString(kSystem, kClock, kDefaultClock);
        m_nBridgeConfiguration = ReadInt(kSystem, kBridgeConfiguration, 0);
        m_nBridgeDriver = ReadInt(kSystem, kBridgeDriver, 0);
        m_nPolePairs = ReadInt(kMotor, kPolePairs, 1);
        m_positioningRamp.Load();
        m_acceleratingRamp.Load();
        m_rampUp.Load();
        m_nLockingEvents = ReadInt(kMotor, kLockingEvents, 5);
        m_nNonSamplingEvents = ReadInt(kMotor, kNonSamplingEvents, 10);
        m_bMotorDirection = ReadInt(kMain, kMotorDirection, 1) != 0;
    }
    ComputeTimer13();
}

void CBLDCParameters::Save(const QString& fileName)
{
    if (fileName.isEmpty())
        return;
    // The new content goes to a temporary file that replaces the old one only when complete,
    // so a failed Save never costs the user the file they had.
    CTextFile file;
    if (!file.Open(fileName, CTextFile::Replace)) {
        showError("Cannot open %1 file for writing !", fileName);
        return;
    }
    WriteSettings(file);
    if (!file.Commit()) {
        showError("Cannot open %1 file for writing !", fileName);
        return;
    }
    m_strFileName = fileName;
    Profile::WriteString(QString(), QLatin1String(Profile::kLastFilename), fileName);
}

void CBLDCParameters::WriteSettings(CTextFile& file)
{
    CFileInUse<CTextFile> inUse(m_pFile, m_pWriting, file);
    WriteString(kNoSection, kVersion, kFileVersion);
    WriteString(kNoSection, kHexFolder, m_strHexFolder);
    WriteInt(kSerialLink, kComPort, m_nComPort);
    m_states.Save();
    WriteInt(kSystem, kBridgeModulation, m_nBridgeModulation);
    WriteInt(kInactiveState, kHighSide, m_nInactiveHighSide);
    WriteInt(kInactiveState, kLowSide, m_nInactiveLowSide);
    WriteInt(kSystem, kBldcMode, m_nBldcMode);
    WriteInt(kSystem, kRecordMode, m_bRecordMode ? 1 : 0);
    WriteInt(kSystem, kDiagnosisMode, m_bDiagnosisMode ? 1 : 0);
    WriteInt(kSystem, kComparatorsMode, m_bComparatorsMode ? 1 : 0);
    WriteInt(kSystem, kPwmFrequency, m_nPwmFrequency);
    WriteString(kSystem, kClock, m_strClock);
    WriteInt(kSystem, kBridgeConfiguration, m_nBridgeConfiguration);
    WriteInt(kSystem, kBridgeDriver, m_nBridgeDriver);
    WriteInt(kMotor, kPolePairs, m_nPolePairs);
    m_positioningRamp.Save();
    m_acceleratingRamp.Save();
    m_rampUp.Save();
    WriteInt(kMotor, kLockingEvents, m_nLockingEvents);
    WriteInt(kMotor, kNonSamplingEvents, m_nNonSamplingEvents);
    WriteInt(kMain, kMotorDirection, m_bMotorDirection ? 1 : 0);
}

QByteArrayView CBLDCParameters::FindValue(const QString& section, const QString& key) const
{
    KeyBytes sectionBytes;
    KeyBytes keyBytes;
    if (!m_pReading || !toLatin1(section, sectionBytes) || !toLatin1(key, keyBytes))
        return {};
    return m_pReading->FindValue(QByteArrayView(sectionBytes.data(), sectionBytes.size()),
                                 QByteArrayView(keyBytes.data(), keyBytes.size()));
}

int CBLDCParameters::ReadInt(const QString& section, const QString& key, int defaultValue)
{
    int value = defaultValue;
    if (!scanHex(FindValue(section, key), value))
        return defaultValue;
    return value;
}

QString CBLDCParameters::ReadString(const QString& section, const QString& key, const QString& defaultValue)
{
    const QByteArrayView value = FindValue(section, key);
    if (value.isEmpty())
        return defaultValue;
    return QString::fromLatin1(value);
}

void CBLDCParameters::WriteInt(const QString& section, const QString& key, int value)
{
    if (m_pWriting)
        m_pWriting->Printf("[%s][%s][0x%.8x]\n", section.toLatin1().constData(), key.toLatin1().constData(),
                           static_cast<unsigned>(value));
}

void CBLDCParameters::WriteString(const QString& section, const QString& key, const QString& value)
{
    if (m_pWriting)
        m_pWriting->Printf("[%s][%s][%s]\n", section.toLatin1().constData(), key.toLatin1().constData(),
                           value.toLatin1().constData());
}
