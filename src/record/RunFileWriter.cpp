// CRunFileWriter: a board link's traffic into a run file as it comes.
#include "record/RunFile.h"

#include "files/TextFile.h"
#include "params/BLDCParameters.h"
#include "platform/Version.h"
#include "record/RunText.h"

#include <QDateTime>

namespace {
constexpr int kFlushMs = 1000;
} // namespace

CRunFileWriter::CRunFileWriter(const CLinkTraffic& traffic, CBLDCParameters& set, QObject* parent)
    : QObject(parent)
    , m_traffic(traffic)
    , m_set(set)
{
    m_flushTimer.setInterval(kFlushMs);
    connect(&m_flushTimer, &QTimer::timeout, this, &CRunFileWriter::Flush);
}

CRunFileWriter::~CRunFileWriter()
{
    Close();
}

bool CRunFileWriter::Open(const QString& path, QString* error)
{
    Close();
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        if (error)
            *error = m_file.errorString();
        return false;
    }
    m_strPath = path;
    m_strError.clear();
    m_nRecorded = 0;
    m_nStart = m_traffic.NowUs();
    WriteLine(QByteArray(RunFormat::kMagic) + ' ' + QByteArray::number(RunFormat::kVersion));
    WriteLine("# " + Version::Line(QStringLiteral("Torquell")).toUtf8() + ", recorded "
              + QDateTime::currentDateTime().toString(Qt::ISODate).toUtf8());
    // The settings as the user saw them, so that a replay shows the same pages.
    CTextFile parameters;
    parameters.OpenInMemory();
    m_set.SaveContent(parameters);
    for (QByteArray line : parameters.Content().split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.isEmpty())
            WriteLine("param " + line);
    }
    m_settings = RunFormat::SettingsOf(m_set);
    WriteLine("set " + m_settings);
    if (m_traffic.IsOpen())
        WriteLine("open " + Time(m_traffic.OpenedAtUs()) + ' ' + m_traffic.PortLabel().toUtf8());
    connect(&m_traffic, &CLinkTraffic::Traffic, this, &CRunFileWriter::OnTraffic);
    connect(&m_traffic, &CLinkTraffic::PortOpened, this,
            [this](const QString& label, qint64 us) { WriteLine("open " + Time(us) + ' ' + label.toUtf8()); });
    connect(&m_traffic, &CLinkTraffic::PortClosed, this, [this](qint64 us) { WriteLine("close " + Time(us)); });
    m_flushTimer.start();
    Flush();
    return !Failed();
}

bool CRunFileWriter::Close()
{
    if (!m_file.isOpen())
        return true;
    disconnect(&m_traffic, nullptr, this, nullptr);
    m_flushTimer.stop();
    WriteLine("end " + Time(m_traffic.NowUs()));
    Flush();
    m_file.close();
    if (m_file.error() != QFileDevice::NoError && !Failed())
        m_strError = m_file.errorString();
    return !Failed();
}

void CRunFileWriter::OnTraffic(LinkDirection direction, const QByteArray& bytes, qint64 us)
{
    if (direction == LinkDirection::Received) {
        // What decodes these bytes, when the user changed it since.
        QByteArray settings = RunFormat::SettingsOf(m_set);
        if (settings != m_settings) {
            m_settings = std::move(settings);
            WriteLine("set " + m_settings);
        }
    }
    WriteLine((direction == LinkDirection::Received ? "rx " : "tx ") + Time(us) + ' ' + bytes.toHex());
    m_nRecorded += bytes.size();
}

void CRunFileWriter::WriteLine(const QByteArray& line)
{
    if (!m_file.isOpen())
        return;
    if (m_file.write(line + '\n') != line.size() + 1 && !Failed()) {
        m_strError = m_file.errorString();
        emit WriteFailed(m_strError);
    }
}

void CRunFileWriter::Flush()
{
    if (m_file.isOpen() && !m_file.flush() && !Failed()) {
        m_strError = m_file.errorString();
        emit WriteFailed(m_strError);
    }
}

QByteArray CRunFileWriter::Time(qint64 us) const
{
    return RunText::TimeText(us - m_nStart);
}
