/*
 * Turns painting into plain data that a test can query. A QPainter opened on the recorder gets the
 * engine from paintEngine(), and the engine keeps the pen and transform that updateState hands it.
 * Line, polygon, rectangle and text calls are then mapped to device coordinates and appended, in
 * drawing order, to the owner's data. The engine points back at the recorder without owning it, so
 * the recorder must outlive the painter; copy data out to keep it longer.
 */
#pragma once

#include <QColor>
#include <QFontMetrics>
#include <QLine>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPen>
#include <QRect>
#include <QString>
#include <QTransform>

#include <memory>
#include <vector>

// A paint device that keeps what was drawn on it as commands: line segments with their pen,
// texts with their top-left corner, rectangles. Plots draw on it through an ordinary QPainter,
// so tests see the lines and labels a paint produces, not pixels.
struct CPaintRecording {
    struct Segment {
        QLine line;
        QColor color;
        Qt::PenStyle style;
        int width;
    };
    struct Text {
        QPoint topLeft;
        QString text;
    };

    std::vector<Segment> segments;
    std::vector<Text> texts;
    std::vector<QRect> rects;

    // Matches on exact QColor equality and keeps drawing order, so callers can index the result as
    // the first, second or last line drawn in that colour.
    std::vector<Segment> SegmentsOf(QColor color) const
    {
        std::vector<Segment> found;
        for (const Segment& s : segments)
            if (s.color == color)
                found.push_back(s);
        return found;
    }
    // Gives the first exact match or null. The pointer leads into texts, so it dies with this
    // recording or when texts grows.
    const Text* TextAt(const QString& text) const
    {
        for (const Text& t : texts)
            if (t.text == text)
                return &t;
        return nullptr;
    }
};

class CPaintRecorder final : public QPaintDevice {
public:
    explicit CPaintRecorder(QSize size)
        : m_size(size)
        , m_engine(std::make_unique<Engine>(this))
    {
    }

    QPaintEngine* paintEngine() const override { return m_engine.get(); }

    CPaintRecording data;

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth: return m_size.width();
        case PdmHeight: return m_size.height();
        // One inch is 25.4 mm and 96 pixels, hence 254 / 960. Multiplying first keeps precision in
        // integers: 576 pixels give 146304 / 960 = 152 mm.
        case PdmWidthMM: return m_size.width() * 254 / 960;
        case PdmHeightMM: return m_size.height() * 254 / 960;
        case PdmNumColors: return INT_MAX;
        case PdmDepth: return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 96;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    class Engine final : public QPaintEngine {
    public:
        // Claiming all features keeps QPainter from emulating them, so coordinates arrive
        // untransformed and the draw methods must apply m_transform themselves.
        explicit Engine(CPaintRecorder* owner)
            : QPaintEngine(QPaintEngine::AllFeatures)
            , m_owner(owner)
        {
        }
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        Type type() const override { return QPaintEngine::User; }
        // Copies just the parts marked dirty; the other member keeps its value from an earlier
        // call.
        void updateState(const QPaintEngineState& state) override
        {
            if (state.state() & DirtyPen)
                m_pen = state.pen();
            if (state.state() & DirtyTransform)
                m_transform = state.transform();
        }
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawLines(const QLine* lines, int count) override
        {
            for (int i = 0; i < count; ++i)
                add(m_transform.map(lines[i]));
        }
        // Maps in floating point and rounds to whole pixels last, so a fractional offset is not
        // lost before scaling.
        void drawLines(const QLineF* lines, int count) override
        {
            for (int i = 0; i < count; ++i)
                add(m_transform.map(lines[i]).toLine());
        }
        // Records the outline as edges: three points give two segments as a polyline and three as
        // a closed polygon. With two points the closing edge would repeat the first one, hence
        // count > 2.
        void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override
        {
            for (int i = 1; i < count; ++i)
                add(m_transform.map(QLineF(points[i - 1], points[i])).toLine());
            if (mode != PolylineMode && count > 2)
                add(m_transform.map(QLineF(points[count - 1], points[0])).toLine());
        }
        void drawPolygon(const QPoint* points, int count, PolygonDrawMode mode) override
        {
            for (int i = 1; i < count; ++i)
                add(m_transform.map(QLine(points[i - 1], points[i])));
            if (mode != PolylineMode && count > 2)
                add(m_transform.map(QLine(points[count - 1], points[0])));
        }
        void drawRects(const QRect* rects, int count) override
        {
            for (int i = 0; i < count; ++i)
                m_owner->data.rects.push_back(m_transform.mapRect(rects[i]));
        }
        void drawRects(const QRectF* rects, int count) override
        {
            for (int i = 0; i < count; ++i)
                m_owner->data.rects.push_back(m_transform.mapRect(rects[i]).toRect());
        }
        // Painters place text by its baseline, so the ascent is subtracted to get the top. With a
        // baseline at y = 40 and an ascent of 12, the text is stored at y = 28. The metrics are
        // taken for the recorder, so they follow its 96 dpi and not the screen's.
        void drawTextItem(const QPointF& baseline, const QTextItem& item) override
        {
            const QFontMetrics metrics(item.font(), m_owner);
            const QPointF origin = m_transform.map(baseline);
            m_owner->data.texts.push_back({QPoint(int(origin.x()), int(origin.y()) - metrics.ascent()), item.text()});
        }

    private:
        // Expects a line already in device coordinates and stamps it with the pen in force at this
        // moment; later pen changes leave it as it is.
        void add(const QLine& line)
        {
            m_owner->data.segments.push_back({line, m_pen.color(), m_pen.style(), m_pen.width()});
        }
        CPaintRecorder* m_owner;
        QPen m_pen;
        QTransform m_transform;
    };

    QSize m_size;
    std::unique_ptr<Engine> m_engine;
};
