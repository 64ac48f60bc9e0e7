#include "system/ui/StatesDiagram.h"

#include "params/BLDCParameters.h"
#include "system/ui/StatesListCtrl.h"

#include <QFontMetrics>
#include <QPainter>

namespace {

constexpr int kRows = CStatesListCtrl::kRows;
constexpr int kFirstHighSideRow = 3;
constexpr int kFirstLowSideRow = 6;

// What a row shows in a state's column.
enum class Mark { None, High, Low, Block };

Mark markOf(const CBLDCParameters& set, const BLDCState& state, int r, int configuration)
{
    const uint8_t on = CStatesListCtrl::RowBit(state, r, configuration);
    if (r < kFirstHighSideRow)
        return on == 1 ? Mark::High : Mark::Low;
    const bool highSide = r < kFirstLowSideRow;
    const int inactive = highSide ? set.m_nInactiveHighSide : set.m_nInactiveLowSide;
    const bool modulated = highSide ? set.m_nBridgeModulation == 1 : set.m_nBridgeModulation == 0;
    if (on == 1) {
        if (modulated)
            return Mark::Block;
        return inactive == 0 ? Mark::High : Mark::Low; // active is the opposite of the idle level
    }
    switch (inactive) {
    case 0: return Mark::Low;
    case 1: return Mark::High;
    case 2: return Mark::Block;
    default: return Mark::None;
    }
}

} // namespace

CStatesDiagram::CStatesDiagram(CBLDCParameters& parameters, QWidget* parent)
    : CTableDiagram(parameters, parent)
{
}

void CStatesDiagram::DrawFrame(QPainter& p, const QSize& size, const QStringList& captions, float h)
{
    const int right = size.width();
    const int bottom = size.height();
    const QPen ink(QColor(0, 0, 0), 1);
    const QPen grid(kGrid, 1, Qt::DotLine);

    p.setPen(ink);
    p.setBrush(kBackground);
    p.drawRect(0, 0, right - 1, bottom - 1);
    p.setBrush(Qt::NoBrush);

    const int ascent = p.fontMetrics().ascent();
    for (int r = 0; r < captions.size(); ++r) {
        const int y = Trunc(float(r) * h);
        if (r > 0) {
            p.setPen(grid);
            p.drawLine(0, y, right - 1, y);
        }
        p.setPen(ink);
        p.drawText(3, y + 4 + ascent, captions[r]);
    }
    p.setPen(ink);
    p.drawLine(kCaptionWidth, 0, kCaptionWidth, bottom - 1);
}

void CStatesDiagram::DrawColumnLine(QPainter& p, int s, float w, int bottom)
{
    if (s <= 0)
        return;
    const int x = Trunc(float(s) * w) + kCaptionWidth;
    p.setPen(QPen(kGrid, 1, Qt::DotLine));
    p.drawLine(x, 0, x, bottom - 1);
}

void CStatesDiagram::DrawLevel(QPainter& p, const QColor& color, int x0, int x1, int y)
{
    if (x1 <= x0)
        return;
    p.setPen(QPen(color, 2, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QLineF(x0, y, x1, y));
}

void CStatesDiagram::DrawBlock(QPainter& p, int x0, int y0, int x1, int y1)
{
    if (x1 <= x0 || y1 <= y0)
        return;
    p.setPen(QPen(kBlock, 1));
    p.setBrush(kBlock);
    p.drawRect(x0, y0, x1 - x0 - 1, y1 - y0 - 1);
    p.setBrush(Qt::NoBrush);
}

void CStatesDiagram::Draw(QPainter& p, const QRect& rect, const QRect& exposed) const
{
    const QRect area = BeginDraw(p, rect, exposed);
    const CBLDCParameters& set = m_parameters;
    const int configuration = set.m_nBridgeConfiguration;
    const auto& table = set.m_states.m_stateTable;
    const int count = int(table.size());

    // The float product as the rows were always spaced: a ninth of the height each.
    const float h = float(rect.height()) * 0.11111111f;
    QStringList captions;
    for (int r = 0; r < kRows; ++r)
        captions << CStatesListCtrl::RowCaption(r, configuration);
    DrawFrame(p, rect.size(), captions, h);

    // State s fills the pixels x0 to x1 - 1 of its rows; the dotted line before it is drawn
    // over the last pixel of the column before. So the columns do not overlap, and the lines
    // may as well come after all of them: a row's mark that runs on through several columns
    // is drawn once, and a state narrower than a pixel (thousands of states) draws nothing
    // but its line.
    const float w = count > 0 ? float(rect.width() - kCaptionWidth) / float(count) : 0.0f;
    const auto lineX = [&](int s) { return Trunc(float(s) * w) + kCaptionWidth; };
    struct Run {
        Mark mark = Mark::None;
        int x0 = 0;
        int x1 = 0;
    };
    Run runs[kRows];
    const auto drawRun = [&](int r) {
        const Run& run = runs[r];
        const float top = float(r) * h;
        const int high = Trunc(top + h / 8);
        const int low = Trunc(top + 7 * h / 8);
        switch (run.mark) {
        case Mark::High: DrawLevel(p, kHigh, run.x0, run.x1, high); break;
        case Mark::Low: DrawLevel(p, kLow, run.x0, run.x1, low); break;
        case Mark::Block: DrawBlock(p, run.x0, high, run.x1, low); break;
        case Mark::None: break;
        }
    };
    for (int s = 0; s < count; ++s) {
        const int x0 = lineX(s) + 1;
        const int x1 = lineX(s + 1) + 1;
        if (x1 <= x0 || x1 <= area.left())
            continue;
        if (x0 > area.right())
            break;
        const BLDCState& state = table[size_t(s)];
        for (int r = 0; r < kRows; ++r) {
            const Mark mark = markOf(set, state, r, configuration);
            Run& run = runs[r];
            if (mark == run.mark && x0 == run.x1) {
                run.x1 = x1;
            } else {
                drawRun(r);
                run = {mark, x0, x1};
            }
        }
    }
    for (int r = 0; r < kRows; ++r)
        drawRun(r);

    int drawnX = -1;
    for (int s = 1; s < count; ++s) {
        const int x = lineX(s);
        if (x > area.right())
            break;
        if (x != drawnX && x >= area.left())
            DrawColumnLine(p, s, w, rect.height());
        drawnX = x;
    }
    p.restore();
}
