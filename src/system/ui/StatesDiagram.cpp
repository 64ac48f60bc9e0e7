#include "system/ui/StatesDiagram.h"

#include "params/BLDCParameters.h"
#include "system/ui/StatesListCtrl.h"

#include <QFontMetrics>
#include <QPainter>

namespace {

constexpr int kRows = CStatesListCtrl::kRows;
constexpr int kFirstHighSideRow = 3;
constexpr int kFirstLowSideRow = 6;

} // namespace

CStatesDiagram::CStatesDiagram(const CBLDCParameters& parameters, QWidget* parent)
    : QWidget(parent)
    , m_parameters(parameters)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CStatesDiagram::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    Draw(painter, rect());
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

void CStatesDiagram::Draw(QPainter& p, const QRect& rect) const
{
    p.save();
    p.translate(rect.topLeft());
    p.setFont(font());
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

    const float w = count > 0 ? float(rect.width() - kCaptionWidth) / float(count) : 0.0f;
    for (int s = 0; s < count; ++s) {
        const BLDCState& state = table[size_t(s)];
        DrawColumnLine(p, s, w, rect.height());
        const int x0 = Trunc(float(s) * w) + kCaptionWidth + 1;
        const int x1 = Trunc(float(s + 1) * w) + kCaptionWidth + 1;
        for (int r = 0; r < kRows; ++r) {
            const float top = float(r) * h;
            const int high = Trunc(top + h / 8);
            const int low = Trunc(top + 7 * h / 8);
            const uint8_t on = CStatesListCtrl::RowBit(state, r, configuration);
            if (r < kFirstHighSideRow) {
                if (on == 1)
                    DrawLevel(p, kHigh, x0, x1, high);
                else
                    DrawLevel(p, kLow, x0, x1, low);
                continue;
            }
            const bool highSide = r < kFirstLowSideRow;
            const int inactive = highSide ? set.m_nInactiveHighSide : set.m_nInactiveLowSide;
            const bool modulated = highSide ? set.m_nBridgeModulation == 1 : set.m_nBridgeModulation == 0;
            if (on == 1) {
                if (modulated)
                    DrawBlock(p, x0, high, x1, low);
                else if (inactive == 0)
                    DrawLevel(p, kHigh, x0, x1, high); // active is the opposite of the idle level
                else
                    DrawLevel(p, kLow, x0, x1, low);
            } else if (inactive == 0) {
                DrawLevel(p, kLow, x0, x1, low);
            } else if (inactive == 1) {
                DrawLevel(p, kHigh, x0, x1, high);
            } else if (inactive == 2) {
                DrawBlock(p, x0, high, x1, low);
            }
        }
    }
    p.restore();
}
