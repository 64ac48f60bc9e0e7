#include "params/BLDCParameters.h"

#include "files/RegularFile.h"
#include "files/TextFile.h"
#include "platform/Message.h"
#include "platform/Profile.h"
#include "store/ParameterFile.h"
#include "store/ParameterText.h"

#include <QFileInfo>
#include <QFile>

#include <cmath>

// Parameter files are bytes. Every byte of a section, key or value is one character
// (ISO 8859-1), so whatever a file holds reads back and saves again unchanged.
namespace {
const char* const kNoSection = "";
const char* const kSerialLink = "Serial Link";
const char* const kSystem = "System Properties";
const char* const kInactiveState = "System Properties\\Inactive State";
const char* const kMotor = "Motor Properties";
const char* const kMain = "Main Properties";

const char* const kVersion = "Version";
const char* const kHexFolder = "Hex Files Location";
const char* const kComPort = "COM Port";
const char* const kBridgeModulation = "Bridge Modulation";
const char* const kHighSide = "High Side";
const char* const kLowSide = "Low Side";
const char* const kBldcMode = "BLDC Mode";
const char* const kRecordMode = "BLDC Record Mode";
const char* const kDiagnosisMode = "BLDC Diagnosis Mode";
const char* const kComparatorsMode = "BLDC Comparators Mode";
const char* const kPwmFrequency = "PWM Frequency";
const char* const kClock = "Clock Frequency";
const char* const kBridgeConfiguration = "Bridge Configuration";
const char* const kBridgeDriver = "Bridge Driver";
const char* const kPolePairs = "Number of Pole-Pairs";
const char* const kLockingEvents = "Number of Locking Events";
const char* const kNonSamplingEvents = "Number of Non Sampling Events";
const char* const kMotorDirection = "Motor Direction";

const QString kFileVersion = QStringLiteral("0.9");
const QString kDefaultHexFolder = QStringLiteral("C:\\BLDC\\T452\\");
const QString kDefaultClock = QStringLiteral("10MHz");

const QString kErrorCaption = QStringLiteral("Error !");

// Points m_pFile and the typed pointer at a file for the length of one Load or Save, so that
// the set's own store operations reach it.
template <typename File>
class CFileInUse final {
public:
    // Takes the pointers by reference, so the destructor can clear the set's own members on every
    // way out of the scope.
    CFileInUse(void*& any, File*& typed, File& file)
        : m_any(any)
        , m_typed(typed)
    {
        // The file may be const (reading) or not (writing), while m_pFile is a plain void*. Going
        // through const void* lets the one template serve both.
        m_any = const_cast<void*>(static_cast<const void*>(&file));
        m_typed = &file;
    }
    ~CFileInUse()
    {
        // The pointers go back to null, not to an earlier value, so two uses on the same set must
        // not be nested: the inner one's end would cut off the outer one.
        m_any = nullptr;
        m_typed = nullptr;
    }
    CFileInUse(const CFileInUse&) = delete;
    CFileInUse& operator=(const CFileInUse&) = delete;

private:
    void*& m_any;
    File*& m_typed;
};

// The text's ISO 8859-1 bytes; false when it has a character beyond, which no file holds.
bool toLatin1(const QString& text, QByteArray& bytes)
{
    // One byte per UTF-16 unit, so the index of a character is also the index of its byte.
    bytes.resize(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // U+00E9 fits as the byte E9, while U+20AC does not. On false the bytes are only partly
        // filled and must not be used.
        if (c > 0xff)
            return false;
        bytes[i] = static_cast<char>(c);
    }
    return true;
}

// The format needs a %1, where the path goes.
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
    return TimerClockFor(m_strClock);
}

int CBLDCParameters::TimerClockFor(const QString& clock)
{
    // The comparison is exact: an empty, unknown or differently written clock text counts as the
    // 40000000 clock.
    return clock == QLatin1String("10MHz") ? 37500000 : 40000000;
}

void CBLDCParameters::ComputeTimer13()
{
    Timer13For(GetTimerClock(), m_nPwmFrequency, m_nTimer13Period, m_nTimer13Divider);
}

// Looks for the smallest power-of-two divider that brings the counts of one PWM period into 16
// bits. Clock 37500000 and PWM frequency 20 give 37500000 / 20000 = 1875 counts, so divider 0 and
// period 1874. On false neither output has been touched.
bool CBLDCParameters::Timer13For(int clock, int pwmFrequency, int& period, int& divider)
{
    // The product is a 32-bit int as the board's tool always computed it.
    const auto frequency = static_cast<int32_t>(static_cast<uint32_t>(pwmFrequency) * 1000u);
    for (int i = 0; i < 8; ++i) {
        // The divider is an exponent: i = 3 divides the clock by 8. This integer division drops
        // its remainder before the division by the frequency.
        const int counts = clock / (1 << i);
        const double q = frequency == 0 ? 0.0 : std::trunc(static_cast<double>(counts) / frequency);
        // The lower bound turns away the negative quotients of a negative product; the upper one
        // sends too large a count on to the next divider.
        if (q >= 0.0 && q < 65536.0) {
            divider = i;
            period = static_cast<int>(q) - 1;
            return true;
        }
    }
    return false;
}

// Builds a six-bit mask in which each side owns three alternating bits; a nonzero bridge
// configuration swaps which bits belong to which side. A side adds its bits only when its inactive
// setting is exactly 1.
uint8_t CBLDCParameters::GetPassiveState() const
{
    uint8_t state = 0;
    if (m_nInactiveHighSide == 1)
        state = m_nBridgeConfiguration != 0 ? 0x15 : 0x2A;
    // The two masks share no bit, so the order of the sides does not matter: with both at 1 the
    // result is 0x3F in either configuration.
    if (m_nInactiveLowSide == 1)
        state |= m_nBridgeConfiguration != 0 ? 0x2A : 0x15;
    return state;
}

void CBLDCParameters::MarkEverythingPending()
{
    m_positioningRamp.m_bChanged = true;
    m_acceleratingRamp.m_bChanged = true;
    m_states.m_bHallPatternsChanged = true;
    m_states.m_bPWMPatternsChanged = true;
    m_rampUp.m_bChanged = true;
    m_bSendScalars = true;
}

// --- store

void CBLDCParameters::Load(const QString& fileName, QByteArray* read)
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
    if (read)
        *read = content;
    const CParameterFile file(content, FileTables());
    ReadSettings(file);
    // Missing keys take their defaults quietly; a file that is not one at all is told.
    const QString warning = path.isEmpty() ? QString() : ParameterText::LoadWarning(path, file);
    if (!warning.isEmpty())
        Msg::Show(warning, QStringLiteral("Warning"), Msg::Ok | Msg::IconWarning);
}

std::span<const ParameterTable> CBLDCParameters::FileTables()
{
    static const ParameterTable kTables[] = {CAcceleratingRamp::FileTable()};
    return kTables;
}

void CBLDCParameters::LoadContent(const QByteArray& content)
{
    LoadContent(CParameterFile(content, FileTables()));
}

void CBLDCParameters::LoadContent(const CParameterFile& file)
{
    m_bSendScalars = true;
    m_bModified = false;
    ReadSettings(file);
}

void CBLDCParameters::ReadSettings(const CParameterFile& file)
{
    {
        CFileInUse<const CParameterFile> inUse(m_pFile, m_pReading, file);
        m_strHexFolder = file.ReadString(kNoSection, kHexFolder, kDefaultHexFolder);
        m_nComPort = file.ReadInt(kSerialLink, kComPort, 1);
        // The states block comes before the bridge settings: it derives with those held now.
        m_states.Load(file, m_nBridgeConfiguration, m_nBridgeModulation);
        m_nBridgeModulation = file.ReadInt(kSystem, kBridgeModulation, 0);
        m_nInactiveHighSide = file.ReadInt(kInactiveState, kHighSide, 1);
        m_nInactiveLowSide = file.ReadInt(kInactiveState, kLowSide, 1);
        m_nBldcMode = file.ReadInt(kSystem, kBldcMode, 1);
        m_bRecordMode = file.ReadInt(kSystem, kRecordMode, 0) == 1;
        m_bDiagnosisMode = file.ReadInt(kSystem, kDiagnosisMode, 0) == 1;
        m_bComparatorsMode = file.ReadInt(kSystem, kComparatorsMode, 0) == 1;
        m_nPwmFrequency = file.ReadInt(kSystem, kPwmFrequency, 20);
        m_strClock = file.ReadString(kSystem, kClock, kDefaultClock);
        m_nBridgeConfiguration = file.ReadInt(kSystem, kBridgeConfiguration, 0);
        m_nBridgeDriver = file.ReadInt(kSystem, kBridgeDriver, 0);
        m_nPolePairs = file.ReadInt(kMotor, kPolePairs, 1);
        m_positioningRamp.Load(file);
        m_acceleratingRamp.Load(file);
        m_rampUp.Load(file);
        m_nLockingEvents = file.ReadInt(kMotor, kLockingEvents, 5);
        m_nNonSamplingEvents = file.ReadInt(kMotor, kNonSamplingEvents, 10);
        m_bMotorDirection = file.ReadInt(kMain, kMotorDirection, 1) != 0;
    }
    ComputeTimer13();
    // A recorded run took the place of the file's table: the set in memory is not the file, and
    // closing must ask to save it.
    if (m_acceleratingRamp.m_nTableFromRun > 0)
        m_bModified = true;
}

void CBLDCParameters::Save(const QString& fileName)
{
    if (fileName.isEmpty())
        return;
    // What a killed Save or Generate left in the folder is set right before it is written to.
    CTextFile::RecoverAndTell(QFileInfo(fileName).absolutePath());
    // The new content goes to a temporary file that replaces the old one only when complete,
    // so a failed Save never costs the user the file they had.
    CTextFile file;
    if (!file.Open(fileName, CTextFile::Replace)) {
        showError("Cannot open %1 file for writing !", fileName);
        return;
    }
    SaveContent(file);
    if (!file.Commit()) {
        showError("Cannot open %1 file for writing !", fileName);
        return;
    }
    m_strFileName = fileName;
    Profile::WriteString(QString(), QLatin1String(Profile::kLastFilename), fileName);
}

// Each section and key here must match the one in ReadSettings, or the setting silently returns to
// its default on the next load. Write failures are not reported from here; the caller learns the
// outcome from Commit.
void CBLDCParameters::SaveContent(CTextFile& file)
{
    CFileInUse<CTextFile> inUse(m_pFile, m_pWriting, file);
    // Written for the record only: ReadSettings does not look at the version.
    CParameterFile::WriteString(file, kNoSection, kVersion, kFileVersion);
    CParameterFile::WriteString(file, kNoSection, kHexFolder, m_strHexFolder);
    CParameterFile::WriteInt(file, kSerialLink, kComPort, m_nComPort);
    m_states.Save(file);
    CParameterFile::WriteInt(file, kSystem, kBridgeModulation, m_nBridgeModulation);
    CParameterFile::WriteInt(file, kInactiveState, kHighSide, m_nInactiveHighSide);
    CParameterFile::WriteInt(file, kInactiveState, kLowSide, m_nInactiveLowSide);
    CParameterFile::WriteInt(file, kSystem, kBldcMode, m_nBldcMode);
    CParameterFile::WriteInt(file, kSystem, kRecordMode, m_bRecordMode ? 1 : 0);
    CParameterFile::WriteInt(file, kSystem, kDiagnosisMode, m_bDiagnosisMode ? 1 : 0);
    CParameterFile::WriteInt(file, kSystem, kComparatorsMode, m_bComparatorsMode ? 1 : 0);
    CParameterFile::WriteInt(file, kSystem, kPwmFrequency, m_nPwmFrequency);
    CParameterFile::WriteString(file, kSystem, kClock, m_strClock);
    CParameterFile::WriteInt(file, kSystem, kBridgeConfiguration, m_nBridgeConfiguration);
    CParameterFile::WriteInt(file, kSystem, kBridgeDriver, m_nBridgeDriver);
    CParameterFile::WriteInt(file, kMotor, kPolePairs, m_nPolePairs);
    m_positioningRamp.Save(file);
    m_acceleratingRamp.Save(file);
    m_rampUp.Save(file);
    CParameterFile::WriteInt(file, kMotor, kLockingEvents, m_nLockingEvents);
    CParameterFile::WriteInt(file, kMotor, kNonSamplingEvents, m_nNonSamplingEvents);
    CParameterFile::WriteInt(file, kMain, kMotorDirection, m_bMotorDirection ? 1 : 0);
}

// Gives an empty view when no load is running or when a name has a character outside ISO 8859-1.
// Such a name is refused, not converted with a substitute character, which could match a different
// key.
QByteArrayView CBLDCParameters::FindValue(const QString& section, const QString& key) const
{
    QByteArray sectionBytes;
    QByteArray keyBytes;
    if (!m_pReading || !toLatin1(section, sectionBytes) || !toLatin1(key, keyBytes))
        return {};
    return m_pReading->FindValue(sectionBytes, keyBytes);
}

int CBLDCParameters::ReadInt(const QString& section, const QString& key, int defaultValue)
{
    int value = defaultValue;
    // The default is returned explicitly, whatever a failed scan may have left in value.
    if (!CParameterFile::ScanHex(FindValue(section, key), value))
        return defaultValue;
    return value;
}

QString CBLDCParameters::ReadString(const QString& section, const QString& key, const QString& defaultValue)
{
    const QByteArrayView value = FindValue(section, key);
    // A key that is present but has no text is treated like a missing one.
    if (value.isEmpty())
        return defaultValue;
    return QString::fromLatin1(value);
}

void CBLDCParameters::WriteInt(const QString& section, const QString& key, int value)
{
    // Does nothing outside SaveContent, when no file is being written. The temporary byte arrays
    // live until the call ends, so their pointers hold for its whole length.
    if (m_pWriting)
        CParameterFile::WriteInt(*m_pWriting, section.toLatin1().constData(), key.toLatin1().constData(), value);
}

void CBLDCParameters::WriteString(const QString& section, const QString& key, const QString& value)
{
    if (m_pWriting)
        CParameterFile::WriteString(*m_pWriting, section.toLatin1().constData(), key.toLatin1().constData(), value);
}
