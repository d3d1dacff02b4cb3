#pragma once
// The texts a widget draws, as it draws them: the widget (and every visible
// widget inside it) is rendered into a device that keeps each run of text
// the painter lays out, with where it lands, its pen and its font, instead
// of pixels. A text that wraps or holds a line break arrives as one run per
// line; a cut text arrives cut ("Maven re…").
//
//   const qvtest::DrawnText drawn = qvtest::drawnText(sidebar);
//   EXPECT_TRUE(drawn.lines().contains("Review first"));

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QStringList>
#include <QTextItem>
#include <QTransform>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace qvtest {

struct DrawnRun {
    QString text;
    QPointF at;        // the run's baseline start, in the rendered widget's coordinates
    qreal width = 0;   // its advance
    QColor ink;        // the pen it is drawn with, its alpha included
    QFont font;        // and its font
};

struct DrawnText {
    std::vector<DrawnRun> runs;

    // The drawn lines, top to bottom and left to right: runs that share a
    // baseline and follow each other without a gap are one line.
    QStringList lines() const
    {
        std::vector<DrawnRun> sorted = runs;
        std::stable_sort(sorted.begin(), sorted.end(), [](const DrawnRun& a, const DrawnRun& b) {
            return std::lround(a.at.y()) != std::lround(b.at.y()) ? a.at.y() < b.at.y() : a.at.x() < b.at.x();
        });
        QStringList out;
        long baseline = 0;
        qreal end = 0;
        for (const DrawnRun& run : sorted) {
            const long y = std::lround(run.at.y());
            if (!out.isEmpty() && y == baseline && std::abs(run.at.x() - end) <= 1) {
                out.last() += run.text;
            } else {
                out << run.text;
            }
            baseline = y;
            end = run.at.x() + run.width;
        }
        return out;
    }
    // Whether any drawn run holds the text.
    bool contains(const QString& text) const
    {
        return std::any_of(runs.begin(), runs.end(), [&](const DrawnRun& r) { return r.text.contains(text); });
    }
    // The runs drawn inside a rectangle of the rendered widget.
    DrawnText inside(const QRectF& area) const
    {
        DrawnText out;
        for (const DrawnRun& run : runs) {
            if (area.contains(run.at)) {
                out.runs.push_back(run);
            }
        }
        return out;
    }
};

namespace detail {

class TextRecordingEngine : public QPaintEngine {
public:
    TextRecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState& state) override
    {
        if (state.state() & QPaintEngine::DirtyTransform) {
            transform_ = state.transform();
        }
        if (state.state() & QPaintEngine::DirtyPen) {
            ink_ = state.pen().color();
        }
        if (state.state() & QPaintEngine::DirtyFont) {
            font_ = state.font();
        }
    }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawTextItem(const QPointF& p, const QTextItem& item) override
    {
        drawn.runs.push_back({item.text(), transform_.map(p), item.width(), ink_, font_});
    }
    Type type() const override { return QPaintEngine::User; }

    DrawnText drawn;

private:
    QTransform transform_;
    QColor ink_;
    QFont font_;
};

class TextRecordingDevice : public QPaintDevice {
public:
    explicit TextRecordingDevice(QSize size) : size_(size) {}
    QPaintEngine* paintEngine() const override { return &engine_; }
    DrawnText drawn() const { return engine_.drawn; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth: return size_.width();
        case PdmHeight: return size_.height();
        case PdmWidthMM: return size_.width() * 254 / 960;
        case PdmHeightMM: return size_.height() * 254 / 960;
        case PdmNumColors: return 1 << 24;
        case PdmDepth: return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 96;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
        default: return 0;
        }
    }

private:
    QSize size_;
    mutable TextRecordingEngine engine_;
};

} // namespace detail

// The colour most pixels of row y of an image show between left and right,
// both included: the surface a text lies on, read just above or below it.
inline std::optional<QColor> commonColour(const QImage& image, int y, int left, int right)
{
    if (y < 0 || y >= image.height()) {
        return std::nullopt;
    }
    std::map<QRgb, int> seen;
    for (int x = std::max(left, 0); x <= std::min(right, image.width() - 1); ++x) {
        ++seen[image.pixel(x, y) | 0xff000000u];
    }
    if (seen.empty()) {
        return std::nullopt;
    }
    return QColor::fromRgb(
        std::max_element(seen.begin(), seen.end(), [](const auto& a, const auto& b) { return a.second < b.second; })
            ->first);
}

// The surfaces a drawn run lies on, read in an image of the widget it was
// drawn in (offset: where that widget lies in the image): the colour just
// above and just below its line.
inline std::vector<QColor> surfacesUnder(const DrawnRun& run, const QImage& image, QPointF offset = {})
{
    const QFontMetricsF metrics(run.font);
    const QRect box = QRectF(run.at.x() + offset.x(), run.at.y() - metrics.ascent() + offset.y(), run.width,
                             metrics.ascent() + metrics.descent())
                          .toAlignedRect();
    std::vector<QColor> surfaces;
    for (int y : {box.top() - 2, box.bottom() + 2}) {
        if (const auto surface = commonColour(image, y, box.left(), box.right())) {
            surfaces.push_back(*surface);
        }
    }
    return surfaces;
}

inline DrawnText drawnText(QWidget* widget)
{
    detail::TextRecordingDevice device(widget->size());
    {
        QPainter painter(&device);
        widget->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    return device.drawn();
}

} // namespace qvtest
