#include "motor_ui/MotorPageFixture.h"

#include "res/Resource.h"

#include <QFile>
#include <QImage>
#include <QRegularExpression>

#include <algorithm>
#include <optional>

namespace {

const QColor kBlue(0, 0, 255);
const QColor kLightRed(255, 64, 64);

// Where the board's motor stands.
CLinkFirmware::Phase phaseOf(const CSimBoard& board)
{
    return board.WithFirmware([](const CLinkFirmware& firmware) { return firmware.GetPhase(); });
}

std::optional<int> parameterOf(const CSimBoard& board, int index, int subIndex)
{
    return board.WithFirmware([=](const CLinkFirmware& firmware) { return firmware.Parameter(index, subIndex); });
}

bool hasFrame(const CSimBoard& board, uint8_t type)
{
    for (const CBoardFrame& frame : board.Frames())
        if (frame.type == type)
            return true;
    return false;
}

// The step times of the record dump, one line per value ("globaltime: 0x....").
std::vector<uint16_t> dumpedStepTimes(const QByteArray& dump)
{
    std::vector<uint16_t> values;
    const QRegularExpression line(QStringLiteral("globaltime: 0x([0-9a-f]{4})\\tstate: 0x[0-9a-f]{2}\\ttime: [0-9.]+\\r\\n"));
    auto matches = line.globalMatch(QString::fromLatin1(dump));
    while (matches.hasNext())
        values.push_back(uint16_t(matches.next().captured(1).toUInt(nullptr, 16)));
    return values;
}

int pixelsOf(const QImage& image, const QColor& color)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixelColor(x, y) == color;
    return count;
}

// The recorded run drawn in light red over the table: one point a step after the first.
void expectRecordedRunDrawn(CBLDCMotorPropertiesPage& page, int points)
{
    const CPlotCurve& run = *page.m_speedCurves[1];
    EXPECT_EQ(run.m_color, kLightRed);
    EXPECT_EQ(run.m_nPenWidth, 1);
    ASSERT_EQ(run.m_points.size(), size_t(points + 1));
    // The motor model's speeds: accelerating runs, never above its 6000 rpm.
    for (size_t i = 1; i < run.m_points.size(); ++i) {
        EXPECT_GT(run.m_points[i].x, run.m_points[i - 1].x);
        EXPECT_GT(run.m_points[i].y, 0.0f);
        EXPECT_LT(run.m_points[i].y, 6000.0f);
    }
    EXPECT_GT(pixelsOf(page.m_plotSpeed.grab().toImage(), kLightRed), 50);
}

// The count of steps first, then every step time of the run.
void expectTableSent(const CSimBoard& board, const std::vector<uint16_t>& recorded)
{
    const int points = int(recorded.size());
    EXPECT_EQ(parameterOf(board, 5, 0), points);
    for (int i = 0; i < points; ++i)
        EXPECT_EQ(parameterOf(board, 4, i), recorded[size_t(i)]) << "entry " << i;
    const std::vector<CBoardFrame> frames = board.Frames();
    const auto parameterFrame = [&](int index) {
        return std::find_if(frames.begin(), frames.end(), [&](const CBoardFrame& frame) {
            return frame.type == 0xC0 && frame.data.size() == 5 && frame.data[0] == index;
        });
    };
    EXPECT_LT(parameterFrame(5), parameterFrame(4));
}

} // namespace

TEST_F(MotorPageTest, AHallSensorRecordBecomesTheTableThatTheNextSensorlessStartSends)
{
    constexpr int kPoints = 40;
    // Hall sensors with record mode, as chosen on the System Properties page.
    m_set.m_nBldcMode = 0;
    m_set.m_bRecordMode = true;
    QFile::remove(WorkPath(QStringLiteral("DebugBuffer.txt")));
    CBLDCMotorPropertiesPage& page = ShowMotorPage();
    ASSERT_TRUE(WaitFor([&] { return hasFrame(m_board, 0x60); })); // the start-up message
    TypeInto(page.m_editNbPoints, QString::number(kPoints));

    // Start: the board is asked to record 40 steps; it accelerates, records, ends its log, the
    // program asks for the buffer and draws it.
    m_board.ClearReceived();
    QTest::mouseClick(m_sheet->m_pStartButton, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return page.m_speedCurves.size() == 2; }, 20000));
    EXPECT_TRUE(TestEnv::Messages().messages.empty());
    EXPECT_EQ(parameterOf(m_board, 14, 0), kPoints);
    EXPECT_FALSE(parameterOf(m_board, 5, 0).has_value()); // no table travels in Hall-sensor mode
    EXPECT_TRUE(hasFrame(m_board, 0xF0));

    const std::vector<std::vector<uint16_t>>& recordings = m_set.m_acceleratingRamp.m_recordings;
    ASSERT_EQ(recordings.size(), 1u);
    const std::vector<uint16_t> recorded = recordings[0];
    ASSERT_EQ(recorded.size(), size_t(kPoints));
    // "DebugBuffer.txt" holds the same step times, one line each.
    EXPECT_EQ(dumpedStepTimes(ReadWorkFile(WorkPath(QStringLiteral("DebugBuffer.txt")))), recorded);

    ASSERT_NO_FATAL_FAILURE(expectRecordedRunDrawn(page, kPoints));

    // "Use Curves": the run becomes the table, marked for sending.
    m_set.m_bModified = false;
    Click(Res::IDC_USE_CURVES, page);
    EXPECT_EQ(m_set.m_acceleratingRamp.m_table, recorded);
    EXPECT_TRUE(m_set.m_acceleratingRamp.m_bChanged);
    EXPECT_TRUE(m_set.m_bModified);

    // Stop, then sensorless mode (the System Properties page marks the table when the mode
    // changes) with record mode still on.
    QTest::mouseClick(m_sheet->m_pResetButton, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return phaseOf(m_board) == CLinkFirmware::Stopped; }));
    m_set.m_nBldcMode = 1;
    m_set.m_acceleratingRamp.m_bChanged = true;
    m_board.ClearReceived();
    QTest::mouseClick(m_sheet->m_pStartButton, Qt::LeftButton);

    // The board gets the count, then every step time of the run.
    ASSERT_TRUE(WaitFor([&] { return hasFrame(m_board, 0x10); }, 20000));
    expectTableSent(m_board, recorded);

    // Locked in sensorless record mode, the board flags the steps without a zero crossing (its
    // first quarter): those segments of the table curve are dotted.
    const std::vector<uint8_t>& flags = page.m_speedCurves[0]->m_dotted;
    ASSERT_TRUE(WaitFor([&] { return flags[0] == 1; }, 20000));
    std::vector<uint8_t> expectedFlags(kPoints, 0);
    std::fill(expectedFlags.begin(), expectedFlags.begin() + kPoints / 4, 1);
    ASSERT_GE(flags.size(), size_t(kPoints));
    EXPECT_EQ(std::vector<uint8_t>(flags.begin(), flags.begin() + kPoints), expectedFlags);
    QTest::qWait(50);
    SaveScreenshot(m_sheet.get(), QStringLiteral("motor-page-recorded-run.png"));
    const QImage plot = page.m_plotSpeed.grab().toImage();
    EXPECT_GT(pixelsOf(plot, kLightRed), 50);
    EXPECT_GT(pixelsOf(plot, kBlue), 50);

    // No motor left running.
    QTest::mouseClick(m_sheet->m_pResetButton, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return phaseOf(m_board) == CLinkFirmware::Stopped; }));
    EXPECT_TRUE(TestEnv::Messages().messages.empty());
}
