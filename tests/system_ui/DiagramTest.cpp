#include "params/BLDCParameters.h"
#include "platform/ui/DialogBuilder.h"
#include "system/ui/PhaseDiagram.h"
#include "system/ui/StatesDiagram.h"

#include "app/GuiDriver.h"
#include "system_ui/DiagramPixels.h"

#include <QDir>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

const QColor kWhite = CStatesDiagram::kBackground;
const QColor kRed = CStatesDiagram::kHigh;
const QColor kBlue = CStatesDiagram::kLow;
const QColor kGrey = CStatesDiagram::kBlock;
const QColor kCross = CStatesDiagram::kStatePen;

// The sizes the page gives the two diagrams.
QSize placeOf(int x, int y, int cx, int cy)
{
    CDialogBuilder units;
    units.UseFont(8);
    return units.MapDialogRect(x, y, cx, cy).size();
}

template <class Diagram>
QImage render(const Diagram& diagram, QSize size, const QString& screenshot = QString())
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::magenta); // whatever the drawing leaves out shows
    QPainter painter(&image);
    diagram.Draw(painter, QRect(QPoint(0, 0), size));
    painter.end();
    if (!screenshot.isEmpty())
        image.save(QDir(TestEnv::ScreenshotDir()).filePath(screenshot));
    return image;
}

class DiagramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_set.LoadContent(QByteArray());
        // The table loads before the bridge settings: its derived fields follow them once the
        // page's list recomputes them, as it does before every repaint.
        m_set.m_states.UpdatePhaseStates(m_set.m_nBridgeConfiguration, m_set.m_nBridgeModulation);
        ASSERT_EQ(m_set.m_states.m_stateTable.size(), 6u);
    }

    CBLDCParameters m_set;
    CStatesDiagram m_states{m_set};
    CPhaseDiagram m_phases{m_set};
    const QSize kStatesSize = placeOf(16, 117, 339, 127);
    const QSize kPhaseSize = placeOf(16, 249, 339, 77);
};

} // namespace

TEST_F(DiagramTest, PhaseDiagramOfTheDefaultTable)
{
    ASSERT_GT(kPhaseSize.height(), 60);
    const QImage image = render(m_phases, kPhaseSize, QStringLiteral("phase-diagram-default.png"));
    const DiagramGeometry g(image.size(), 3, 6, 60);
    const int left0 = g.Left(0) + 2;
    const int right0 = g.Right(0) - 2;

    // State 0, phase 0 (bottom row) floats with its back-EMF rising: the band is low at the
    // left and high at the right.
    EXPECT_EQ(image.pixelColor(left0, g.At(2, 0.8f)), kGrey);
    EXPECT_EQ(image.pixelColor(left0, g.At(2, 0.18f)), kWhite);
    EXPECT_EQ(image.pixelColor(right0, g.At(2, 0.18f)), kGrey);
    EXPECT_EQ(image.pixelColor(right0, g.At(2, 0.8f)), kWhite);
    // Phase 2 (top row) is held high: a red line at the top of its row, nothing at the bottom.
    EXPECT_TRUE(HasColourNear(image, g.Middle(0), g.High(0), kRed));
    EXPECT_EQ(image.pixelColor(g.Middle(0), g.At(0, 0.5f)), kWhite);
    EXPECT_FALSE(HasColourNear(image, g.Middle(0), g.Low(0), kBlue));
    // Phase 1 is the modulated one: a dark block.
    EXPECT_EQ(image.pixelColor(g.Middle(0), g.At(1, 0.5f)), kGrey);
    // State 1, phase 2 floats falling: high at the left, low at the right.
    EXPECT_EQ(image.pixelColor(g.Left(1) + 2, g.At(0, 0.18f)), kGrey);
    EXPECT_EQ(image.pixelColor(g.Right(1) - 2, g.At(0, 0.18f)), kWhite);
    EXPECT_EQ(image.pixelColor(g.Right(1) - 2, g.At(0, 0.8f)), kGrey);
    // The frame, the separator and no pixel left unpainted.
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(60, image.height() / 2), QColor(Qt::black));
    EXPECT_EQ(CountColour(image, image.rect(), QColor(Qt::magenta)), 0);

    // The other bridge configuration turns the back-EMF directions round.
    m_set.m_nBridgeConfiguration = 1;
    m_set.m_states.UpdatePhaseStates(m_set.m_nBridgeConfiguration, m_set.m_nBridgeModulation);
    const QImage inverted = render(m_phases, kPhaseSize, QStringLiteral("phase-diagram-inverted.png"));
    EXPECT_EQ(inverted.pixelColor(left0, g.At(2, 0.18f)), kGrey);
    EXPECT_EQ(inverted.pixelColor(left0, g.At(2, 0.8f)), kWhite);
}

TEST_F(DiagramTest, StatesDiagramDrawsLevelsAndBlocksByTheInactiveLevelsAndTheModulation)
{
    auto& set = m_set;
    const struct {
        const char* what;
        int modulation;
        int inactive; // both sides
        // state 0: COUT62 on (row 3), COUT61 off (row 4), CC61 on (row 7), CC60 off (row 8)
        QColor cout62;
        bool cout62High;
        QColor cout61;
        bool cout61High;
        QColor cc61;
        bool cc61High;
        QColor cc60;
        bool cc60High;
    } rows[] = {
        // Low side modulated, idle High: the active high side is low, the modulated CC61 a block.
        {"low side, idle high", 0, 1, kBlue, false, kRed, true, kGrey, false, kRed, true},
        {"low side, idle low", 0, 0, kRed, true, kBlue, false, kGrey, false, kBlue, false},
        {"high side, idle high", 1, 1, kGrey, false, kRed, true, kBlue, false, kRed, true},
        {"low side, idle 2", 0, 2, kBlue, false, kGrey, false, kGrey, false, kGrey, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        set.m_nBridgeModulation = row.modulation;
        set.m_nInactiveHighSide = row.inactive;
        set.m_nInactiveLowSide = row.inactive;
        const QImage image = render(m_states, kStatesSize,
                                    QStringLiteral("states-diagram-%1.png").arg(QString::fromLatin1(row.what)
                                                                                     .replace(QLatin1Char(' '), QLatin1Char('-'))
                                                                                     .remove(QLatin1Char(','))));
        const DiagramGeometry g(image.size(), 9, 6, 61);
        const int x = g.Middle(0);
        // Hall2 1, Hall1 0, Hall0 0 in state 0.
        EXPECT_TRUE(HasColourNear(image, x, g.High(0), kRed));
        EXPECT_TRUE(HasColourNear(image, x, g.Low(1), kBlue));
        EXPECT_FALSE(HasColourNear(image, x, g.High(1), kRed));
        EXPECT_TRUE(HasColourNear(image, x, g.Low(2), kBlue));
        const auto check = [&](int r, const QColor& colour, bool high) {
            SCOPED_TRACE(r);
            if (colour == kGrey) {
                EXPECT_EQ(image.pixelColor(x, g.At(r, 0.5f)), kGrey);
            } else {
                EXPECT_TRUE(HasColourNear(image, x, high ? g.High(r) : g.Low(r), colour));
                EXPECT_EQ(image.pixelColor(x, g.At(r, 0.5f)), kWhite);
            }
        };
        check(3, row.cout62, row.cout62High);
        check(4, row.cout61, row.cout61High);
        check(7, row.cc61, row.cc61High);
        check(8, row.cc60, row.cc60High);
        EXPECT_EQ(CountColour(image, image.rect(), QColor(Qt::magenta)), 0);
    }
}

TEST_F(DiagramTest, BothSwitchesOnDrawTheCrossAndAnEmptyTableOnlyTheFrame)
{
    BLDCState& state0 = m_set.m_states.m_stateTable[0];
    state0.bCC6[0] = 1;
    state0.bCOUT6[0] = 1;
    m_set.m_states.UpdatePhaseStates(m_set.m_nBridgeConfiguration, m_set.m_nBridgeModulation);
    const QImage cross = render(m_phases, kPhaseSize, QStringLiteral("phase-diagram-both-on.png"));
    const DiagramGeometry g(cross.size(), 3, 6, 60);
    const QRect cell(QPoint(g.Left(0), g.Top(2)), QPoint(g.Right(0) - 1, cross.height() - 2));
    EXPECT_GT(CountColour(cross, cell, kCross), 20);
    EXPECT_EQ(CountColour(cross, cell, kGrey), 0);
    EXPECT_TRUE(HasColourNear(cross, g.Middle(0), g.At(2, 0.5f), kCross));

    m_set.LoadContent("[System Properties][Number of States][0x00000000]\r\n");
    ASSERT_TRUE(m_set.m_states.m_stateTable.empty());
    for (const QImage& image : {render(m_states, kStatesSize, QStringLiteral("states-diagram-empty.png")),
                                render(m_phases, kPhaseSize, QStringLiteral("phase-diagram-empty.png"))}) {
        const QRect columns(QPoint(61, 1), QPoint(image.width() - 2, image.height() - 2));
        for (const QColor& colour : {kRed, kBlue, kGrey, kCross})
            EXPECT_EQ(CountColour(image, columns, colour), 0);
        EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::black));
        EXPECT_EQ(image.pixelColor(60, image.height() / 2), QColor(Qt::black));
        // The captions stand left of the separator.
        const QRect captions(1, 1, 58, image.height() - 2);
        EXPECT_LT(CountColour(image, captions, kWhite), captions.width() * captions.height());
    }
}
