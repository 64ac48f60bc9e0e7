#include "motor_ui/MotorPageFixture.h"

#include "plots/PaintRecorder.h"
#include "res/Resource.h"

#include <QPainter>

#include <cmath>

namespace {

// The table curve and the duty curve; dottedTableSegments finds the table's segments by this
// colour.
const QColor kBlue(0, 0, 255);
const QColor kLightRed(255, 64, 64);

// Takes ints so that values such as 0xFF can be listed without a cast, and keeps the low byte of
// each.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

// A record buffer as the board sends it: FF, type F with the length (extended from 15 on).
QByteArray recordFrame(const QByteArray& data)
{
    // The short form holds up to 14 bytes: six bytes of data start with FF F6.
    QByteArray frame = bytes({0xFF});
    if (data.size() < 15) {
        frame.append(char(0xF0 | data.size()));
    } else {
        // A length of 15 in the low half means that the real length follows in two bytes, high
        // byte first: 16 bytes of data start with FF FF 00 10.
        frame.append(char(0xFF));
        frame.append(char(data.size() >> 8));
        frame.append(char(data.size() & 0xFF));
    }
    return frame + data;
}

// A Hall-sensor record buffer: big-endian step times.
QByteArray stepTimes(std::initializer_list<int> values)
{
    // Each step time takes two bytes, so 1500 is sent as 05 DC, and eight or more values need the
    // extended length.
    QByteArray data;
    for (int v : values) {
        data.append(char(v >> 8));
        data.append(char(v & 0xFF));
    }
    return recordFrame(data);
}

// Allows a millionth of the expected value, about 0.003 at 2929.6875 rpm, plus a tiny fixed amount
// so that an expected 0 has a tolerance too. A wrong number of points ends only this helper; the
// calling test goes on.
void expectPoints(const CPlotCurve& curve, const std::vector<PlotPoint>& expected)
{
    ASSERT_EQ(curve.m_points.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(curve.m_points[i].x, expected[i].x, std::abs(expected[i].x) * 1e-6 + 1e-9) << "point " << i;
        EXPECT_NEAR(curve.m_points[i].y, expected[i].y, std::abs(expected[i].y) * 1e-6 + 1e-9) << "point " << i;
    }
}

// The segments of the table curve drawn dotted when the speed plot paints.
std::vector<QLine> dottedTableSegments(CBLDCMotorPropertiesPage& page)
{
    // Paints the plot at its real size into a recorder, so line styles can be counted without
    // looking at pixels.
    const QSize size = page.m_plotSpeed.size();
    CPaintRecorder recorder(size);
    QPainter painter(&recorder);
    page.m_plotSpeed.Draw(painter, QRect(QPoint(0, 0), size));
    // Painting is finished before the recorded segments are read.
    painter.end();
    std::vector<QLine> dotted;
    for (const auto& segment : recorder.data.SegmentsOf(kBlue))
        if (segment.style == Qt::DotLine) {
            // Dotted segments are drawn one pixel wide, though the curve's own pen width is 3.
            EXPECT_EQ(segment.width, 1);
            dotted.push_back(segment.line);
        }
    return dotted;
}

} // namespace

TEST_F(MotorPageTest, FirstShowingShowsTheSetMarksEveryRampAndLeavesTheSetUnmodified)
{
    // As after a Start that sent everything.
    m_set.m_positioningRamp.m_bChanged = false;
    m_set.m_acceleratingRamp.m_bChanged = false;
    m_set.m_rampUp.m_bChanged = false;
    m_set.m_bSendScalars = false;
    ShowSheet();
    // Making and showing the sheet is not enough to set the page up; that waits until its tab is
    // first clicked.
    EXPECT_FALSE(m_sheet->m_pMotorPage->IsInitialized());
    CBLDCMotorPropertiesPage& page = ShowMotorPage();

    EXPECT_TRUE(page.m_bInitialized);
    EXPECT_EQ(page.m_editSettlingTime->text(), QStringLiteral("0.500000"));
    EXPECT_EQ(page.m_editEndDutyCycle->text(), QStringLiteral("25.000000"));
    ASSERT_EQ(page.m_comboProfile->count(), 2);
    EXPECT_EQ(page.m_comboProfile->itemText(0), QStringLiteral("Linear"));
    EXPECT_EQ(page.m_comboProfile->itemText(1), QStringLiteral("Exponential"));
    EXPECT_EQ(page.m_comboProfile->currentText(), QStringLiteral("Exponential"));
    EXPECT_EQ(page.m_editNbPoints->text(), QStringLiteral("100"));
    EXPECT_EQ(page.m_editLockingEvents->text(), QStringLiteral("5"));
    EXPECT_EQ(page.m_editNonSampledEvents->text(), QStringLiteral("10"));
    EXPECT_EQ(page.m_editRampUpStart->text(), QStringLiteral("15.000000"));
    EXPECT_EQ(page.m_editRampUpEnd->text(), QStringLiteral("30.000000"));
    EXPECT_EQ(page.m_editRampUpTime->text(), QStringLiteral("1.000000"));

    // The refresh ran the change handlers: everything is marked for sending, yet showing the
    // page is no change of the set.
    EXPECT_TRUE(m_set.m_positioningRamp.m_bChanged);
    EXPECT_TRUE(m_set.m_acceleratingRamp.m_bChanged);
    EXPECT_TRUE(m_set.m_rampUp.m_bChanged);
    EXPECT_TRUE(m_set.m_bSendScalars);
    EXPECT_FALSE(m_set.m_bModified);
    // The first showing brings the table to the length of the point count, here the default of
    // 100.
    EXPECT_EQ(m_set.m_acceleratingRamp.m_table.size(), 100u);

    // The default table of zeros: 101 points, all at the origin, with a flag per segment.
    ASSERT_EQ(page.m_speedCurves.size(), 1u);
    const CPlotCurve& table = *page.m_speedCurves[0];
    EXPECT_EQ(table.m_color, kBlue);
    EXPECT_EQ(table.m_nPenWidth, 3);
    EXPECT_EQ(table.m_dotted, std::vector<uint8_t>(100, 0));
    expectPoints(table, std::vector<PlotPoint>(101, PlotPoint{0, 0}));
    ASSERT_EQ(page.m_dutyCurves.size(), 1u);
    EXPECT_EQ(page.m_dutyCurves[0]->m_points.size(), 50u);
    EXPECT_EQ(page.m_dutyCurves[0]->m_color, kBlue);
    EXPECT_EQ(page.m_dutyCurves[0]->m_nPenWidth, 3);
    SaveScreenshot(m_sheet.get(), QStringLiteral("motor-page-defaults.png"));

    // Away and back: the list keeps its two entries, and looking is still no change.
    ClickTab(0);
    ClickTab(2);
    EXPECT_EQ(page.m_comboProfile->count(), 2);
    EXPECT_FALSE(m_set.m_bModified);
}

TEST_F(MotorPageTest, APointCountAbove1000EndsAt1000)
{
    // Entry i holds i + 1, so a table cut to 1000 entries must end in 1000; any shift would show.
    std::vector<int> values(2000);
    for (int i = 0; i < 2000; ++i)
        values[size_t(i)] = i + 1;
    const QString file = WriteWorkFile(QStringLiteral("long-table.parameters"), TableFile(2000, values));

    // Shared by the three ways a count can arrive. Each must leave the edit, the set, the table
    // and the curve agreeing on 1000 steps, which is 1001 points with the origin.
    const auto expectClamped = [this](const CBLDCMotorPropertiesPage& page) {
        const CAcceleratingRamp& ramp = m_set.m_acceleratingRamp;
        EXPECT_EQ(page.m_editNbPoints->text(), QStringLiteral("1000"));
        EXPECT_EQ(ramp.m_nNbPoints, 1000);
        ASSERT_EQ(ramp.m_table.size(), 1000u);
        EXPECT_EQ(page.m_speedCurves[0]->m_points.size(), 1001u);
        EXPECT_TRUE(ramp.m_bChanged);
    };

    {
        SCOPED_TRACE("typed into the page");
        CBLDCMotorPropertiesPage& page = ShowMotorPage();
        // Showing the page has set this mark; it is cleared so that the one checked afterwards
        // comes from the typing.
        m_set.m_acceleratingRamp.m_bChanged = false;
        TypeInto(page.m_editNbPoints, QStringLiteral("1500"));
        expectClamped(page);
        EXPECT_TRUE(m_set.m_bModified);
    }
    {
        SCOPED_TRACE("loaded while the page is up");
        CBLDCMotorPropertiesPage& page = ShowMotorPage();
        // The typing above left the set modified, so this load also meets the question about
        // saving and answers it with No.
        LoadThroughSheet(file);
        ASSERT_TRUE(WaitFor([&] { return page.m_editNbPoints->text() == QStringLiteral("1000"); }));
        expectClamped(page);
        // The entries that fit are the file's.
        EXPECT_EQ(m_set.m_acceleratingRamp.m_table[0], 1);
        EXPECT_EQ(m_set.m_acceleratingRamp.m_table[999], 1000);
    }
    {
        SCOPED_TRACE("loaded before the page was first shown");
        // Without a sheet the next ShowMotorPage builds a new page, whose first showing then meets
        // the long table.
        m_sheet.reset();
        m_set.Load(file);
        // Loading alone does not limit the count; the page does that when it takes the values
        // over.
        ASSERT_EQ(m_set.m_acceleratingRamp.m_nNbPoints, 2000);
        CBLDCMotorPropertiesPage& page = ShowMotorPage();
        expectClamped(page);
        EXPECT_EQ(m_set.m_acceleratingRamp.m_table[999], 1000);
        // The clamp happened while the page set itself up.
        EXPECT_FALSE(m_set.m_bModified);
    }
}

TEST_F(MotorPageTest, TypingANewPointCountKeepsTheStepTimesItPassesThrough)
{
    const QString file = WriteWorkFile(QStringLiteral("five.parameters"), TableFile(5, {10, 20, 30, 40, 50}));
    m_set.Load(file);
    CBLDCMotorPropertiesPage& page = ShowMotorPage();
    // A reference into the set, so each comparison below sees the table as it is at that moment.
    std::vector<uint16_t>& table = m_set.m_acceleratingRamp.m_table;
    ASSERT_EQ(table, (std::vector<uint16_t>{10, 20, 30, 40, 50}));

    // "12" passes through "1" on the way; the table of before the typing is what grows.
    TypeInto(page.m_editNbPoints, QStringLiteral("12"));
    // The five old entries stay and the seven new ones repeat the last of them, 50.
    EXPECT_EQ(table, (std::vector<uint16_t>{10, 20, 30, 40, 50, 50, 50, 50, 50, 50, 50, 50}));

    // Correcting a digit: "12" to "1" to "13".
    QTest::mouseClick(page.m_editNbPoints, Qt::LeftButton);
    // The click may put the cursor anywhere; End makes sure that Backspace removes the 2.
    QTest::keyClick(page.m_editNbPoints, Qt::Key_End);
    QTest::keyClick(page.m_editNbPoints, Qt::Key_Backspace);
    QTest::keyClicks(page.m_editNbPoints, QStringLiteral("3"));
    QTest::keyClick(page.m_editNbPoints, Qt::Key_Tab);
    EXPECT_EQ(page.m_editNbPoints->text(), QStringLiteral("13"));
    // Had the passing count of 1 cut the table for good, thirteen 10s would stand here.
    EXPECT_EQ(table, (std::vector<uint16_t>{10, 20, 30, 40, 50, 50, 50, 50, 50, 50, 50, 50, 50}));

    // A count the user has settled on is the table: cutting it and growing again repeats the
    // last step time that remained.
    TypeInto(page.m_editNbPoints, QStringLiteral("3"));
    // Tab has left the edit in between, so 3 is now a settled count and 40 and 50 are gone.
    EXPECT_EQ(table, (std::vector<uint16_t>{10, 20, 30}));
    TypeInto(page.m_editNbPoints, QStringLiteral("6"));
    EXPECT_EQ(table, (std::vector<uint16_t>{10, 20, 30, 30, 30, 30}));
    EXPECT_EQ(page.m_speedCurves[0]->m_points.size(), 7u);
}

TEST_F(MotorPageTest, LoadingALinearFileWhileThePageIsUpShowsAStraightDutyRamp)
{
    const QString file = WriteWorkFile(QStringLiteral("linear.parameters"),
                                       "[Motor Properties\\Positionning Ramp][Settling Time][2.000000]\r\n"
                                       "[Motor Properties\\Positionning Ramp][Maximum Duty Cycle][40.000000]\r\n"
                                       "[Motor Properties\\Positionning Ramp][Profile][0x00000000]\r\n");
    CBLDCMotorPropertiesPage& page = ShowMotorPage();
    ASSERT_EQ(page.m_comboProfile->currentText(), QStringLiteral("Exponential"));

    LoadThroughSheet(file);
    ASSERT_TRUE(WaitFor([&] { return page.m_comboProfile->currentText() == QStringLiteral("Linear"); }));
    EXPECT_EQ(page.m_editSettlingTime->text(), QStringLiteral("2.000000"));
    EXPECT_EQ(page.m_editEndDutyCycle->text(), QStringLiteral("40.000000"));

    ASSERT_EQ(page.m_dutyCurves.size(), 1u);
    const std::vector<PlotPoint>& points = page.m_dutyCurves[0]->m_points;
    ASSERT_EQ(points.size(), 50u);
    EXPECT_EQ(points.front().x, 0.0f);
    EXPECT_EQ(points.front().y, 0.0f);
    EXPECT_NEAR(points.back().x, 0.98 * 2.0, 1e-6);
    EXPECT_NEAR(points.back().y, 0.98 * 40.0, 1e-5);
    // Every point on the line from the origin to the last one.
    for (size_t i = 1; i < points.size(); ++i)
        EXPECT_NEAR(points[i].y / points[i].x, 20.0, 1e-4) << "point " << i;
    SaveScreenshot(&page, QStringLiteral("motor-page-linear.png"));
}

// Types into one edit after another and checks that the value arrives and that only the group it
// belongs to is marked for sending.
TEST_F(MotorPageTest, EachEditWritesItsValueAndMarksWhatItTouched)
{
    CBLDCMotorPropertiesPage& page = ShowMotorPage();
    enum Flag { Positioning, RampUp, Scalars };
    // The order of the rows matters: the last two type text that is no number and expect the 1.25
    // and the 7 of earlier rows. Values are fetched through functions so that they are read after
    // the typing. A leading blank, a plus sign and text behind the number are accepted.
    const struct {
        const char* what;
        QLineEdit* edit;
        QString text;
        std::function<double()> value;
        double expected;
        Flag flag;
    } rows[] = {
        {"settling time", page.m_editSettlingTime, "1.25",
         [this] { return m_set.m_positioningRamp.m_fSettlingTime; }, 1.25, Positioning},
        {"end duty cycle", page.m_editEndDutyCycle, "40", [this] { return m_set.m_positioningRamp.m_fMaxDutyCycle; },
         40, Positioning},
        {"ramp-up start", page.m_editRampUpStart, "12.5", [this] { return m_set.m_rampUp.m_fDutyCycleStart; }, 12.5,
         RampUp},
        {"ramp-up end", page.m_editRampUpEnd, "55", [this] { return m_set.m_rampUp.m_fDutyCycleEnd; }, 55, RampUp},
        {"ramp-up time", page.m_editRampUpTime, " 2.5 s", [this] { return m_set.m_rampUp.m_fEndTime; }, 2.5, RampUp},
        {"locking events", page.m_editLockingEvents, "7", [this] { return m_set.m_nLockingEvents; }, 7, Scalars},
        {"non-sampled events", page.m_editNonSampledEvents, "+12", [this] { return m_set.m_nNonSamplingEvents; }, 12,
         Scalars},
        // Text that is no number keeps the value, and the handler still marks.
        {"settling time, no number", page.m_editSettlingTime, "abc",
         [this] { return m_set.m_positioningRamp.m_fSettlingTime; }, 1.25, Positioning},
        {"locking events, no number", page.m_editLockingEvents, "x9", [this] { return m_set.m_nLockingEvents; }, 7,
         Scalars},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Clears what the first showing or the row before has marked, so each mark checked below
        // belongs to this edit.
        m_set.m_positioningRamp.m_bChanged = false;
        m_set.m_acceleratingRamp.m_bChanged = false;
        m_set.m_rampUp.m_bChanged = false;
        m_set.m_bSendScalars = false;
        m_set.m_bModified = false;
        TypeInto(row.edit, row.text);
        // The page leaves the text as typed and does not rewrite it with six decimals.
        EXPECT_EQ(row.edit->text(), row.text);
        EXPECT_NEAR(row.value(), row.expected, 1e-6);
        // Each flag is compared both ways, so a mark on the wrong group fails as well as a missing
        // one.
        EXPECT_EQ(m_set.m_positioningRamp.m_bChanged, row.flag == Positioning);
        EXPECT_EQ(m_set.m_rampUp.m_bChanged, row.flag == RampUp);
        EXPECT_EQ(m_set.m_bSendScalars, row.flag == Scalars);
        EXPECT_FALSE(m_set.m_acceleratingRamp.m_bChanged);
        EXPECT_TRUE(m_set.m_bModified);
    }
    // The duty curve follows the positioning edits: last point at 0.98 T.
    EXPECT_NEAR(page.m_dutyCurves[0]->m_points.back().x, 0.98 * 1.25, 1e-6);

    // The profile, picked with the keyboard.
    m_set.m_positioningRamp.m_bChanged = false;
    m_set.m_bModified = false;
    page.m_comboProfile->setFocus();
    // Exponential is entry 1, so one step up selects Linear, entry 0.
    QTest::keyClick(page.m_comboProfile, Qt::Key_Up);
    EXPECT_EQ(page.m_comboProfile->currentText(), QStringLiteral("Linear"));
    EXPECT_EQ(m_set.m_positioningRamp.m_nProfile, 0);
    EXPECT_TRUE(m_set.m_positioningRamp.m_bChanged);
    EXPECT_TRUE(m_set.m_bModified);
    // The end duty cycle is still the 40 typed above, and a straight ramp reaches 0.98 of it at
    // its last point.
    EXPECT_NEAR(page.m_dutyCurves[0]->m_points.back().y, 0.98 * 40.0, 1e-5);
}

TEST_F(MotorPageTest, RecordedRunsAreLightRedCurvesAndClearCurvesLeavesOnlyTheTable)
{
    const QString file = WriteWorkFile(QStringLiteral("three.parameters"), TableFile(3, {1000, 0, 2000}));
    m_set.Load(file);
    m_set.m_nBldcMode = 0; // Hall sensors: record buffers are step times
    CBLDCMotorPropertiesPage& page = ShowMotorPage();

    // Three runs come from the board; a step time of 0 stands at the time of the one before.
    m_board.Inject(stepTimes({1000, 0, 2000}));
    m_board.Inject(stepTimes({1500, 1400}));
    m_board.Inject(stepTimes({3000}));
    // The table curve comes first and the runs follow in order of arrival, so recording i is drawn
    // by curve i + 1.
    ASSERT_TRUE(WaitFor([&] { return page.m_speedCurves.size() == 4; }));
    ASSERT_EQ(m_set.m_acceleratingRamp.m_recordings.size(), 3u);
    EXPECT_EQ(m_set.m_acceleratingRamp.m_recordings[1], (std::vector<uint16_t>{1500, 1400}));

    // 128 / 37.5 MHz x 1000 = 3.41333 ms per step, 6 steps a revolution: 2929.6875 rpm.
    const float t1 = 128.0f / 37500000.0f * 1000.0f;
    // The step of 0 adds no time and counts as speed 0. The step of 2000 ends at 3 x t1, about
    // 10.24 ms, and being twice as long gives half the speed.
    const std::vector<PlotPoint> expected = {{0, 0}, {t1, 2929.6875f}, {t1, 0}, {3 * t1, 1464.84375f}};
    expectPoints(*page.m_speedCurves[0], expected);
    // The first run has the same step times as the table, so both must give the same points.
    expectPoints(*page.m_speedCurves[1], expected);
    for (size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(page.m_speedCurves[i]->m_color, kLightRed);
        EXPECT_EQ(page.m_speedCurves[i]->m_nPenWidth, 1);
        // Only the table curve carries a flag per segment; a run has none.
        EXPECT_TRUE(page.m_speedCurves[i]->m_dotted.empty());
    }
    EXPECT_EQ(page.m_speedCurves[2]->m_points.size(), 3u);
    EXPECT_EQ(page.m_speedCurves[3]->m_points.size(), 2u);

    // A copy, to show that clearing the curves leaves the step times alone.
    const std::vector<uint16_t> table = m_set.m_acceleratingRamp.m_table;
    m_set.m_bModified = false;
    Click(Res::IDC_CLEAR_CURVES, page);
    ASSERT_EQ(page.m_speedCurves.size(), 1u);
    EXPECT_EQ(page.m_speedCurves[0]->m_color, kBlue);
    // The table curve is still there, with one cleared flag for each of its three segments.
    EXPECT_EQ(page.m_speedCurves[0]->m_dotted, std::vector<uint8_t>(3, 0));
    expectPoints(*page.m_speedCurves[0], expected);
    EXPECT_TRUE(m_set.m_acceleratingRamp.m_recordings.empty());
    EXPECT_EQ(m_set.m_acceleratingRamp.m_table, table);
    EXPECT_TRUE(m_set.m_bModified);
}

// The table takes its step times from the last recording but keeps its own length; pressing the
// button counts as a change even when there is nothing to take.
TEST_F(MotorPageTest, UseCurvesTakesTheNewestRun)
{
    const QString file = WriteWorkFile(QStringLiteral("five.parameters"), TableFile(5, {10, 20, 30, 40, 50}));
    m_set.Load(file);
    m_set.m_nBldcMode = 0;
    CBLDCMotorPropertiesPage& page = ShowMotorPage();
    CAcceleratingRamp& ramp = m_set.m_acceleratingRamp;

    {
        SCOPED_TRACE("without a recording");
        ramp.m_bChanged = false;
        m_set.m_bModified = false;
        // With no run to take the table stays as it is, yet it is marked for sending and the set
        // counts as modified.
        Click(Res::IDC_USE_CURVES, page);
        EXPECT_EQ(ramp.m_table, (std::vector<uint16_t>{10, 20, 30, 40, 50}));
        EXPECT_TRUE(ramp.m_bChanged);
        EXPECT_TRUE(m_set.m_bModified);
    }
    {
        SCOPED_TRACE("two recordings, the newer one shorter than the table");
        // The older run is longer than the table and has other values, so taking it by mistake
        // would show at once.
        m_board.Inject(stepTimes({1, 2, 3, 4, 5, 6}));
        m_board.Inject(stepTimes({700, 800, 900}));
        ASSERT_TRUE(WaitFor([&] { return ramp.m_recordings.size() == 2; }));
        ramp.m_bChanged = false;
        m_set.m_bModified = false;
        Click(Res::IDC_USE_CURVES, page);
        // The point count stays at five: the three recorded steps are followed by the last of
        // them, 900, until the table is full.
        EXPECT_EQ(ramp.m_table, (std::vector<uint16_t>{700, 800, 900, 900, 900}));
        EXPECT_TRUE(ramp.m_bChanged);
        EXPECT_TRUE(m_set.m_bModified);
        // The table curve now runs as the recorded one, a little longer.
        const std::vector<PlotPoint>& table = page.m_speedCurves[0]->m_points;
        // Curve 0 is the table and curve 1 the older run, so the newest is curve 2.
        const std::vector<PlotPoint>& run = page.m_speedCurves[2]->m_points;
        ASSERT_EQ(table.size(), 6u);
        // The run has four points and the table six, so only the shared start is compared. Equal
        // step times go through the same sums, so the floats must match exactly.
        for (size_t i = 0; i < run.size(); ++i) {
            EXPECT_EQ(table[i].x, run[i].x);
            EXPECT_EQ(table[i].y, run[i].y);
        }
    }
}

TEST_F(MotorPageTest, ClearTableZeroesTheTableAndKeepsTheRuns)
{
    const QString file = WriteWorkFile(QStringLiteral("five.parameters"), TableFile(5, {10, 20, 30, 40, 50}));
    m_set.Load(file);
    m_set.m_nBldcMode = 0;
    CBLDCMotorPropertiesPage& page = ShowMotorPage();
    CAcceleratingRamp& ramp = m_set.m_acceleratingRamp;
    m_board.Inject(stepTimes({1, 2, 3, 4, 5, 6}));
    m_board.Inject(stepTimes({700, 800, 900}));
    ASSERT_TRUE(WaitFor([&] { return ramp.m_recordings.size() == 2; }));

    ramp.m_bChanged = false;
    m_set.m_bModified = false;
    Click(Res::IDC_CLEAR_TABLE, page);
    // The step times become 0 but their number stays, so the point count need not be entered
    // again.
    EXPECT_EQ(ramp.m_table, std::vector<uint16_t>(5, 0));
    EXPECT_TRUE(ramp.m_bChanged);
    EXPECT_TRUE(m_set.m_bModified);
    // Steps without time add nothing to the sum: five of them leave six points at the origin.
    expectPoints(*page.m_speedCurves[0], std::vector<PlotPoint>(6, PlotPoint{0, 0}));
    EXPECT_EQ(ramp.m_recordings.size(), 2u); // the runs stay
    EXPECT_EQ(page.m_speedCurves.size(), 3u);
}

TEST_F(MotorPageTest, SpeedCurveFollowsTheClockAndThePolePairs)
{
    const QString file = WriteWorkFile(QStringLiteral("three.parameters"), TableFile(3, {1000, 0, 2000}));
    // 3.2 ms per 1000 ticks means 40 MHz / 128 for the 10.667MHz clock. That is 312.5 steps a
    // second and, at six steps a revolution, 3125 rpm; a second pole pair halves the speed but
    // leaves the times alone.
    const struct {
        const char* clock;
        int polePairs;
        float step;  // seconds per 1000
        float speed; // rpm at 1000
    } rows[] = {
        {"10MHz", 1, 128.0f / 37500000.0f * 1000.0f, 2929.6875f},
        {"10.667MHz", 1, 0.0032f, 3125.0f},
        {"10.667MHz", 2, 0.0032f, 1562.5f},
        {"10MHz", 0, 128.0f / 37500000.0f * 1000.0f, 0.0f}, // no pole pairs: no speed, no division by zero
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.clock) + ", " + std::to_string(row.polePairs) + " pole pairs");
        // The old page goes before the set changes, so each row is computed by a page that starts
        // from the new values.
        m_sheet.reset();
        m_set.Load(file);
        // Set after the load, because the file holds nothing but the table and would leave these
        // two at their defaults.
        m_set.m_strClock = QString::fromLatin1(row.clock);
        m_set.m_nPolePairs = row.polePairs;
        CBLDCMotorPropertiesPage& page = ShowMotorPage();
        expectPoints(*page.m_speedCurves[0],
                     {{0, 0}, {row.step, row.speed}, {row.step, 0}, {3 * row.step, row.speed / 2}});
    }
}

// A byte of 0 in a flag buffer makes its segment dotted and a 1 makes it solid, so the expected
// flags are the reverse of the bytes sent.
TEST_F(MotorPageTest, RecordFlagsStayWithinTheTableCurve)
{
    const QString file =
        WriteWorkFile(QStringLiteral("eight.parameters"), TableFile(8, {800, 1000, 1200, 1400, 1600, 1800, 2000, 2200}));
    m_set.Load(file);
    m_set.m_nBldcMode = 1; // sensorless: record buffers are flags
    CBLDCMotorPropertiesPage& page = ShowMotorPage();
    // Follows the curve's own flags through the steps below, up to Clear Curves.
    const std::vector<uint8_t>& flags = page.m_speedCurves[0]->m_dotted;

    // Eleven flags for eight segments: the last three have no segment.
    m_board.Inject(recordFrame(bytes({0, 1, 0, 1, 1, 1, 1, 1, 0, 0, 0})));
    // The first byte is 0, so the first flag turns from 0 to 1 when the buffer has been handled;
    // the waits below watch the same flag.
    ASSERT_TRUE(WaitFor([&] { return flags[0] == 1; }));
    EXPECT_EQ(flags, (std::vector<uint8_t>{1, 0, 1, 0, 0, 0, 0, 0}));
    // Bytes 0 and 2 are 0, so the first and third segments are dotted. The zeros at the end of the
    // buffer lie beyond the eighth segment and add none.
    EXPECT_EQ(dottedTableSegments(page).size(), 2u);

    // More points: the new segments are solid until the board flags them.
    TypeInto(page.m_editNbPoints, QStringLiteral("12"));
    EXPECT_EQ(flags, (std::vector<uint8_t>{1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(page.m_speedCurves[0]->m_points.size(), 13u);
    EXPECT_EQ(dottedTableSegments(page).size(), 2u);
    // Paints the real widget too, with the flags and points as they stand after the change.
    page.m_plotSpeed.repaint();

    // A short buffer changes only the flags it has.
    m_board.Inject(recordFrame(bytes({1, 0})));
    ASSERT_TRUE(WaitFor([&] { return flags[0] == 0; }));
    // The 1 makes the first segment solid and the 0 makes the second dotted; the third keeps its
    // flag from the first buffer.
    EXPECT_EQ(flags, (std::vector<uint8_t>{0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

    // Fewer points: the flags stay for when the count grows again, and a buffer of the old
    // length still finds its places; only the table's segments are drawn.
    TypeInto(page.m_editNbPoints, QStringLiteral("4"));
    // Four segments are left but all twelve flags remain, so code that draws must go by the points
    // and not by the number of flags.
    EXPECT_EQ(flags.size(), 12u);
    // The length is given outright, since the data is nothing but zero bytes. All twelve flags
    // become 1.
    m_board.Inject(recordFrame(QByteArray(12, '\0')));
    ASSERT_TRUE(WaitFor([&] { return flags[0] == 1; }));
    EXPECT_EQ(flags, std::vector<uint8_t>(12, 1));
    // Twelve flags are set, but only four segments exist to be drawn.
    EXPECT_EQ(dottedTableSegments(page).size(), 4u);
    page.m_plotSpeed.repaint();

    // Clear Curves starts the table curve afresh.
    Click(Res::IDC_CLEAR_CURVES, page);
    // Read through the page again instead of through flags, as the curve may be a new object after
    // Clear Curves.
    EXPECT_EQ(page.m_speedCurves[0]->m_dotted, std::vector<uint8_t>(4, 0));
    EXPECT_TRUE(dottedTableSegments(page).empty());
}
