#pragma once

#include <QColor>
#include <QPointF>
#include <QTransform>
#include <array>
#include <span>
#include <vector>

class QImage;

namespace deruzev {

// Draws the flow diagram's bands straight into an image, one pixel column at
// a time, with the coverage of every pixel worked out exactly.
//
// A band is the strip between its upper edge, a polyline running left to
// right, and the same polyline moved down by the band's thickness. Within one
// pixel column each edge is a line or two, so the share of a pixel lying
// between the edges follows from the area under each of them; the rows in
// between are wholly covered. That makes a frame of dozens of wide, gently
// sloping bands cheap, where a general path rasterizer spends most of its
// time sorting the hundreds of edge cells such bands put on one row.
//
// The result is what a painter filling each band's outline with antialiasing
// would leave (source over, later bands on top), within a step or two of 255
// per channel: each band is laid over the last in 8-bit steps, as a painter
// does, so that rounding adds up the same way where many bands overlap.
class FlowBandRaster {
public:
    // A premultiplied colour as four floats in [0, 1], in the byte order of a
    // premultiplied ARGB pixel (blue, green, red, alpha).
    using Colour = float __attribute__((vector_size(16)));

    struct Band {
        // The upper edge, in stage coordinates, x increasing.
        std::span<const QPointF> upper;
        // Vertical thickness in stage coordinates; nothing is drawn at 0.
        double thickness = 0;
        // The fill, premultiplied.
        QRgb fill = 0;
        // The running light's opacity over this band; 0 for none.
        double light = 0;
    };

    // The running light: a horizontal gradient in stage coordinates from
    // `from` to `to`, through `colours` at 0, 0.5 and 1, transparent beyond.
    struct Light {
        double from = 0;
        double to = 0;
        std::array<QColor, 3> colours;
    };

    // How many pixels of a run one step takes: `widest` as many as the
    // processor's registers hold, `narrow` as many as SSE2's, everywhere.
    // Both leave the same pixels; `narrow` is there to check that.
    enum class Steps { widest, narrow };

    explicit FlowBandRaster(Steps steps = Steps::widest);

    // Draws `bands` in order over the pixels of `image` within `clip`,
    // `toPixels` taking stage coordinates to the image's pixels. It may only
    // scale and translate, with a positive vertical scale; a negative
    // horizontal scale mirrors. An image it cannot draw on is left as it is.
    //
    // With `rowsBelow` (one colour for each row of the image), the bands are
    // drawn over those colours instead of over the image's pixels, and every
    // pixel within `clip` is written: what lay there before does not matter.
    // A background whose rows are each of one colour (a plain fill, a
    // vertical gradient) then costs no copying in and out of the image.
    void draw(QImage& image, const QRect& clip, const QTransform& toPixels, std::span<const Band> bands,
              const Light& light, std::span<const QRgb> rowsBelow = {});
    // Premultiplied ARGB32, or RGB32 (opaque).
    static bool canDrawOn(const QImage& image);

private:
    // One band in pixels, ready for the column walk.
    struct Placed {
        std::vector<QPointF> upper;
        std::vector<QPointF> lower;
        QRgb fill = 0;
        // The fill over each share of a pixel, in 255ths.
        std::array<QRgb, 256> fills{};
        float light = 0;
        double left = 0;
        double right = 0;
        double top = 0;
        double bottom = 0;
        std::size_t cursor = 0;
        // The segment whose slopes (upper and lower edge) and their inverse
        // sizes are held below.
        static constexpr std::size_t noSegment = static_cast<std::size_t>(-1);
        std::size_t sloped = noSegment;
        std::array<double, 2> slopes{};
        std::array<double, 2> perRises{};
    };

    // One edge within one column: for rows first..last, the share of each
    // pixel lying below the edge; rows further down are covered by `total`
    // (the part of the column's width the band spans).
    struct EdgeRows {
        // The edge's straight spans within the column, xa < xb.
        struct Span {
            double xa = 0;
            double ya = 0;
            double xb = 0;
            double yb = 0;
        };
        std::vector<Span> spans;
        std::vector<float> below;
        int first = 0;
        int last = -1;
        float total = 0;

        // Works out `below` and `total` from the spans.
        void finish();
        float at(int row) const {
            return row < first ? 0.0f : row > last ? total : below[static_cast<std::size_t>(row - first)];
        }
    };

    static constexpr int blockWidth = 128;

    // What `draw` does; on x86-64 there are three copies of it, for
    // AVX-512, AVX2 and the rest (see the source).
    void rasterize(QImage& image, const QRect& clip, const QTransform& toPixels, std::span<const Band> bands,
                   const Light& light, std::span<const QRgb> rowsBelow);
    // Gathers the band's two edges within a column, the band's cursor
    // standing at the last segment starting at or left of it.
    void edges(Placed& band, double column);
    // Lays a placed band over rows top..bottom of one column of pixels
    // (`pixels` holding row `top` first), the running light's colour there
    // being `shine`.
    void drawBand(Placed& band, int column, QRgb* pixels, int top, int bottom, Colour shine);

    // Whether runs of pixels go in steps as wide as AVX2's registers.
    bool wideLanes_;
    std::vector<Placed> placed_;
    // A block of columns, one after the other.
    std::vector<QRgb> columns_;
    EdgeRows top_;
    EdgeRows bottom_;
};

} // namespace deruzev
