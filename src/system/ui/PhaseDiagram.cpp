#include "system/ui/PhaseDiagram.h"

#include "params/BLDCParameters.h"
#include "system/ui/StatesDiagram.h"

#include <QPainter>

namespace {

constexpr int kRows = 3;
constexpr int kCaptionWidth = CStatesDiagram::kCaptionWidth;

int t(float value)
{
    return CStatesDiagram::Trunc(value);
}

} // namespace

CPhaseDiagram::CPhaseDiagram(const CBLDCParameters& parameters, QWidget* parent)
    : QWidget(parent)
    , m_parameters(parameters)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CPhaseDiagram::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    Draw(painter, rect());
}

void CPhaseDiagram::Draw(QPainter& p, const QRect& rect) const
{
    p.save();
    p.translate(rect.topLeft());
    p.setFont(font());
    const auto& table = m_parameters.m_states.m_stateTable;
    const int count = int(table.size());

    const float h = float(rect.height()) * 0.33333334f;
    QStringList captions;
    for (int r = 0; r < kRows; ++r)
        captions << QString::asprintf("Phase %d", 2 - r);
    CStatesDiagram::DrawFrame(p, rect.size(), captions, h);

    const float w = count > 0 ? float(rect.width() - kCaptionWidth) / float(count) : 0.0f;
    const QPen statePen(CStatesDiagram::kStatePen, 2, Qt::SolidLine, Qt::FlatCap);
    for (int s = 0; s < count; ++s) {
        const BLDCState& state = table[size_t(s)];
        CStatesDiagram::DrawColumnLine(p, s, w, rect.height());
        const int x0 = t(float(s) * w) + kCaptionWidth;
        const int x1 = t(float(s + 1) * w) + kCaptionWidth;
        for (int r = 0; r < kRows; ++r) {
            const int phase = 2 - r;
            const float y = float(r) * h;
            switch (state.nPhaseState[phase]) {
            case PHASE_FLOATING: {
                // The back-EMF of the floating phase, as a band rising or falling to the right.
                QPolygon band;
                if (state.bRising[phase] == 0)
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
            case PHASE_PWM:
                CStatesDiagram::DrawBlock(p, t(float(s) * w) + kCaptionWidth + 2, t(y + h / 8),
                                          t(float(s + 1) * w) + kCaptionWidth + 2, t(y + 7 * h / 8) + 2);
                break;
            case PHASE_HIGH: CStatesDiagram::DrawLevel(p, CStatesDiagram::kHigh, x0, x1, t(y + h / 8)); break;
            case PHASE_LOW: CStatesDiagram::DrawLevel(p, CStatesDiagram::kLow, x0, x1, t(y + 7 * h / 8)); break;
            case PHASE_BOTH_ON:
                p.setPen(statePen);
                p.drawLine(x0, t(y + 7 * h / 8), x1, t(y + h / 8));
                p.drawLine(x0, t(y + h / 8), x1, t(y + 7 * h / 8));
                break;
            default: break;
            }
        }
    }
    p.restore();
}
