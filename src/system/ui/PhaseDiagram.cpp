#include "system/ui/PhaseDiagram.h"

#include "params/BLDCParameters.h"
#include "system/ui/StatesDiagram.h"

#include <QPainter>

#include <vector>

namespace {

constexpr int kRows = 3;
constexpr int kCaptionWidth = CStatesDiagram::kCaptionWidth;

int t(float value)
{
    return CStatesDiagram::Trunc(value);
}

// What a phase shows in a state's column.
enum Mark : uint8_t { kNothing, kFalling, kRising, kPwm, kHigh, kLow, kCross };

Mark markOf(const BLDCState& state, int phase)
{
    switch (state.nPhaseState[phase]) {
    case PHASE_FLOATING: return state.bRising[phase] == 0 ? kFalling : kRising;
    case PHASE_PWM: return kPwm;
    case PHASE_HIGH: return kHigh;
    case PHASE_LOW: return kLow;
    case PHASE_BOTH_ON: return kCross;
    default: return kNothing;
    }
}

// One phase's mark in a state's column from x0 to x1, in the row that begins at y and is h high.
void DrawMark(QPainter& p, Mark mark, int x0, int x1, float y, float h)
{
    switch (mark) {
    case kFalling:
    case kRising: {
        // The back-EMF of the floating phase, as a band rising or falling to the right.
        QPolygon band;
        if (mark == kFalling)
            band << QPoint(x0, t(y + h / 8)) << QPoint(x1, t(y + h / 4)) << QPoint(x1, t(y + 7 * h / 8))
                 << QPoint(x0, t(y + 3 * h / 4));
        else
            band << QPoint(x0, t(y + 7 * h / 8)) << QPoint(x1, t(y + 3 * h / 4)) << QPoint(x1, t(y + h / 8))
                 << QPoint(x0, t(y + h / 4));
        p.setPen(QPen(CStatesDiagram::kBlock, 1));
        p.setBrush(CStatesDiagram::kBlock);
        p.drawPolygon(band, Qt::WindingFill);
        p.setBrush(Qt::NoBrush);
        break;
    }
    case kPwm: CStatesDiagram::DrawBlock(p, x0 + 2, t(y + h / 8), x1 + 2, t(y + 7 * h / 8) + 2); break;
    case kHigh: CStatesDiagram::DrawLevel(p, CStatesDiagram::kHigh, x0, x1, t(y + h / 8)); break;
    case kLow: CStatesDiagram::DrawLevel(p, CStatesDiagram::kLow, x0, x1, t(y + 7 * h / 8)); break;
    case kCross:
        p.setPen(QPen(CStatesDiagram::kStatePen, 2, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(x0, t(y + 7 * h / 8), x1, t(y + h / 8));
        p.drawLine(x0, t(y + h / 8), x1, t(y + 7 * h / 8));
        break;
    case kNothing: break;
    }
}

} // namespace

CPhaseDiagram::CPhaseDiagram(CBLDCParameters& parameters, QWidget* parent)
    : CTableDiagram(parameters, parent)
{
}

void CPhaseDiagram::Draw(QPainter& p, const QRect& rect, const QRect& exposed) const
{
    const QRect area = BeginDraw(p, rect, exposed);
    const auto& table = m_parameters.m_states.m_stateTable;
    const int count = int(table.size());

    const float h = float(rect.height()) * 0.33333334f;
    QStringList captions;
    for (int r = 0; r < kRows; ++r)
        captions << QString::asprintf("Phase %d", 2 - r);
    CStatesDiagram::DrawFrame(p, rect.size(), captions, h);

    const float w = count > 0 ? float(rect.width() - kCaptionWidth) / float(count) : 0.0f;
    const auto columnX = [&](int s) { return t(float(s) * w) + kCaptionWidth; };

    // The states go in groups that begin at the same pixel: all but the last of a group are
    // narrower than a pixel (thousands of states), and each draws its dotted line and its marks
    // (a band, a cross) as lines on that pixel column. What a later state of the group draws
    // again covers the earlier drawing exactly, so only the last dotted line of a group and,
    // per row, the last of each kind of mark on the column are drawn: the same picture for a
    // small part of the work.
    std::vector<uint8_t> drawn; // per state of a group: bit r when row r's mark is drawn
    for (int a = 0; a < count;) {
        const int x = columnX(a);
        int b = a;
        while (b + 1 < count && columnX(b + 1) == x)
            ++b;
        const int end = columnX(b + 1);
        if (x - 2 > area.right())
            break;
        if (end + 2 < area.left()) {
            a = b + 1;
            continue;
        }
        drawn.assign(size_t(b - a + 1), 0);
        uint8_t seen[kRows] = {0, 0, 0}; // per row, the kinds of marks a later state draws on the column
        for (int s = b; s >= a; --s) {
            const bool onColumn = columnX(s + 1) == x;
            for (int r = 0; r < kRows; ++r) {
                const Mark mark = markOf(table[size_t(s)], 2 - r);
                if (mark == kNothing)
                    continue;
                if (onColumn) {
                    if (seen[r] & (1u << mark))
                        continue;
                    seen[r] |= uint8_t(1u << mark);
                }
                drawn[size_t(s - a)] |= uint8_t(1u << r);
            }
        }
        for (int s = a; s <= b; ++s) {
            if (s == b)
                CStatesDiagram::DrawColumnLine(p, s, w, rect.height());
            for (int r = 0; r < kRows; ++r)
                if (drawn[size_t(s - a)] & (1u << r))
                    DrawMark(p, markOf(table[size_t(s)], 2 - r), columnX(s), columnX(s + 1), float(r) * h, h);
        }
        a = b + 1;
    }
    p.restore();
}
