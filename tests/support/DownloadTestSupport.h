#pragma once

#include "boardsim/SimBoard.h"
#include "download/DownloadThread.h"
#include "download/FirmwareImage.h"
#include "platform/Profile.h"

#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <array>
#include <mutex>

// The firmware image of the tests: the shape of the real T452 image, a pattern for the bytes
// (tests/download/fixture/MakeFixture.cmake says which).
inline QString FixturePath()
{
    return QStringLiteral(TORQUELL_SOURCE_DIR "/tests/download/fixture/T452_fixture.hex");
}

inline QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QByteArray FixtureContent()
{
    return ReadAll(FixturePath());
}

inline bool WriteFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

// What a board's memory holds after loading these hex lines: the bytes and where they went.
struct CExpectedMemory {
    std::array<uint8_t, CBootLoader::kMemorySize> bytes{};
    std::array<bool, CBootLoader::kMemorySize> written{};

    explicit CExpectedMemory(const QByteArray& hex)
    {
        bytes.fill(0xFF);
        CFirmwareImage image;
        EXPECT_TRUE(image.ReadContent(hex)) << image.Error().toStdString();
        for (const CFirmwareImage::Record& record : image.Records()) {
            if (record.type != 0)
                continue;
            for (size_t i = 0; i < record.data.size(); ++i) {
                const size_t address = (size_t(record.address) + i) & 0xFFFF;
                bytes[address] = record.data[i];
                written[address] = true;
            }
        }
    }
};

// The loader's memory without the configuration byte, against the image.
inline ::testing::AssertionResult MemoryEquals(const CSimBoard& board, const CExpectedMemory& expected)
{
    return board.WithLoader([&](const CBootLoader& loader) -> ::testing::AssertionResult {
        for (size_t a = 0; a < CBootLoader::kMemorySize; ++a) {
            if (a == CBootLoader::kConfigurationAddress)
                continue;
            if (loader.Written()[a] != expected.written[a] || loader.Memory()[a] != expected.bytes[a])
                return ::testing::AssertionFailure()
                       << "memory differs at 0x" << std::hex << a << ": written " << loader.Written()[a] << " byte 0x"
                       << int(loader.Memory()[a]) << ", expected written " << expected.written[a] << " byte 0x"
                       << int(expected.bytes[a]);
        }
        return ::testing::AssertionSuccess();
    });
}

// The blocks the board's loader has received, accepted or not.
inline int BlocksReceived(const CSimBoard& board)
{
    return board.WithLoader([](const CBootLoader& loader) { return int(loader.Blocks().size()); });
}

// Everything a worker reported, in order, as the owner would see it: "p<percent>",
// "s<status>" and "failed".
class CDownloadRecorder {
public:
    explicit CDownloadRecorder(CDownloadThread& worker)
    {
        // Recorded on the worker's thread, in the order posted.
        QObject::connect(&worker, &CDownloadThread::SetDownloadProgress, &worker,
                         [this](int percent) { Add(QStringLiteral("p%1").arg(percent)); }, Qt::DirectConnection);
        QObject::connect(&worker, &CDownloadThread::DownloadStatusChanged, &worker,
                         [this](int status) { Add(QStringLiteral("s%1").arg(status)); }, Qt::DirectConnection);
        QObject::connect(&worker, &CDownloadThread::TransmissionFailed, &worker,
                         [this] { Add(QStringLiteral("failed")); }, Qt::DirectConnection);
    }

    QStringList Events() const
    {
        std::lock_guard lock(m_mutex);
        return m_events;
    }
    // The events without the synchronisation attempts and progress.
    QStringList Statuses() const
    {
        QStringList out;
        for (const QString& event : Events())
            if (event != QLatin1String("s5") && !event.startsWith(QLatin1Char('p')))
                out << event;
        return out;
    }
    int Count(const QString& event) const { return int(Events().count(event)); }
    bool Has(const QString& event) const { return Events().contains(event); }

private:
    void Add(const QString& event)
    {
        std::lock_guard lock(m_mutex);
        m_events << event;
    }

    mutable std::mutex m_mutex;
    QStringList m_events;
};

inline void PointComPort(int n, const QString& device)
{
    Profile::WriteString(QStringLiteral("Ports"), QStringLiteral("COM%1").arg(n), device);
}

// A worker for COM1 sending this hex content as its variant file (or the fixture).
inline CDownloadThread::Settings SettingsFor(const QByteArray& hex, const QString& clock = QStringLiteral("10MHz"),
                                             uint32_t readTimeoutMs = CDownloadThread::kReadTimeoutMs)
{
    CDownloadThread::Settings settings;
    settings.comPort = 1;
    settings.clock = clock;
    const QString path = QDir(TestEnv::WorkDir()).filePath(QStringLiteral("image.hex"));
    EXPECT_TRUE(WriteFile(path, hex));
    settings.image = CFirmwareImage::FromFile(path);
    settings.readTimeoutMs = readTimeoutMs;
    return settings;
}

// Runs a worker to its end (or the deadline) without an event loop of its own.
inline bool RunToEnd(CDownloadThread& worker, int msecs = 60000)
{
    worker.start();
    return worker.wait(QDeadlineTimer(msecs));
}

// The hex line of a data record, with its checksum.
inline QByteArray HexRecord(int address, int type, const QByteArray& data)
{
    QByteArray record;
    record.append(char(data.size()));
    record.append(char(address >> 8));
    record.append(char(address));
    record.append(char(type));
    record.append(data);
    uint8_t sum = 0;
    for (const char c : record)
        sum = uint8_t(sum + uint8_t(c));
    record.append(char(uint8_t(0x100 - sum)));
    return ":" + record.toHex().toUpper();
}

inline QByteArray PatternBytes(int count, int seed)
{
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes.append(char((seed * 31 + i * 7) & 0xFF));
    return bytes;
}
