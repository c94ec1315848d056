/*
 * Checks the band raster by comparing images pixel by pixel, first against QPainter and then
 * against the raster itself called in another way. The drawing tests build their bands with the
 * flow frame's own outline code, so the raster gets the curves of the diagram. One list of bands
 * then goes two ways: filled by a painter as the reference, or converted and handed to the raster.
 * The painter comparison allows a small margin, while two equivalent raster calls must match
 * exactly. The last test turns to input that must leave the image as it was.
 */
#include "Interface/Network/FlowBandRaster.h"
#include "Store/Network/NetworkFlowFrame.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <vector>

using namespace deruzev;

namespace {

using Band = NetworkFlowFrame::Band;

// One band in the form both ways of painting start from. Only the upper edge is kept, because the
// lower one is the same curve moved down by the thickness; the fill is not premultiplied yet.
struct Drawn {
    std::vector<QPointF> upper;
    double thickness = 0;
    QColor fill;
    double light = 0;
};

// A band of the diagram between the node columns at a ripple phase: its
// upper edge, as the view hands it over.
Drawn made(double fromTop, double toTop, double thickness, double swell, double phase, QColor fill, double light,
           double from = 205, double to = 775) {
    Band band;
    band.fromTop = fromTop;
    band.toTop = toTop;
    band.thickness = thickness;
    band.swell = swell;
    const auto outline = Band::outline(band.shape(from, to), phase);
    Drawn drawn;
    // The upper edge comes first in the outline and takes samples + 1 points, one more than the
    // steps between them. The points after it are dropped.
    drawn.upper.assign(outline.begin(), outline.begin() + Band::samples + 1);
    drawn.thickness = thickness;
    drawn.fill = fill;
    drawn.light = light;
    return drawn;
}

// The ends are in the bands' coordinates, before toPixels: light(300, 700) is brightest at 500 at
// any pixel ratio. The colour is white throughout and only its alpha rises and falls.
FlowBandRaster::Light light(double from, double to) {
    return {from, to, {QColor(255, 255, 255, 0), QColor(255, 255, 255, 255), QColor(255, 255, 255, 0)}};
}

// What a painter leaves: each band's outline filled with antialiasing, then
// the light over the same outline at the band's light level.
void paintReference(QImage& image, const QRect& clip, const QTransform& toPixels, const std::vector<Drawn>& bands,
                    const FlowBandRaster::Light& shine) {
    QPainter painter(&image);
    // Set while the painter still has no transform, so the clip counts in image pixels, as the
    // raster's does. After setTransform it would be scaled or mirrored along with the bands.
    painter.setClipRect(clip);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setTransform(toPixels);
    // The painter's transform maps the gradient together with the outlines, so the light keeps its
    // place along a scaled or mirrored band. Beyond its ends the clear end colours continue and
    // add nothing.
    QLinearGradient gradient(shine.from, 0, shine.to, 0);
    gradient.setColorAt(0, shine.colours[0]);
    gradient.setColorAt(0.5, shine.colours[1]);
    gradient.setColorAt(1, shine.colours[2]);
    for (const auto& band : bands) {
        QPolygonF outline(QList<QPointF>(band.upper.begin(), band.upper.end()));
        // The lower edge is walked backwards, so the outline goes round the band once. Walked
        // forwards, the joining lines would cut across it.
        for (auto point = band.upper.rbegin(); point != band.upper.rend(); ++point) {
            outline << *point + QPointF(0, band.thickness);
        }
        QPainterPath path;
        path.addPolygon(outline);
        path.closeSubpath();
        painter.fillPath(path, band.fill);
        if (band.light > 0) {
            painter.setOpacity(band.light);
            painter.fillPath(path, gradient);
            // Opacity stays with the painter from one fill to the next; without this the next
            // band's fill would be faded by this band's light level.
            painter.setOpacity(1);
        }
    }
}

// The bands as the raster takes them.
std::vector<FlowBandRaster::Band> handedOver(const std::vector<Drawn>& bands) {
    std::vector<FlowBandRaster::Band> handed;
    for (const auto& band : bands) {
        // The raster takes a premultiplied fill where the painter takes the plain colour: sky, 90,
        // 170, 235 at alpha 82, becomes about 29, 55, 76.
        handed.push_back({band.upper, band.thickness, qPremultiply(band.fill.rgba()), band.light});
    }
    return handed;
}

void paintRaster(QImage& image, const QRect& clip, const QTransform& toPixels, const std::vector<Drawn>& bands,
                 const FlowBandRaster::Light& shine) {
    FlowBandRaster raster;
    raster.draw(image, clip, toPixels, handedOver(bands), shine);
}

struct Difference {
    int largest = 0;
    QPoint where;
    // Pixels the bands changed.
    int changed = 0;
};

// The result is the worst single channel, alpha included, not a sum. On a tie the first pixel in
// row order is kept, and without a difference the place stays 0,0, still a valid pixel for the
// failure message.
Difference compare(const QImage& a, const QImage& b, QColor under) {
    Difference difference;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            // pixel() gives a premultiplied image's stored value, so the background is
            // premultiplied before comparing: 20, 30, 40 at alpha 200 is held as about 16, 24, 31.
            // Only the second image is counted.
            difference.changed += q != qPremultiply(under.rgba()) ? 1 : 0;
            const int most = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                       std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
            if (most > difference.largest) {
                difference.largest = most;
                difference.where = QPoint(x, y);
            }
        }
    }
    return difference;
}

const QColor sky(90, 170, 235, 82);
const QColor accent(235, 120, 60, 82);

// A case names the last three members only where it departs from them. The default clip is larger
// than every image used here, so it cuts nothing off.
struct Case {
    const char* name;
    QSize size;
    QTransform toPixels;
    std::vector<Drawn> bands;
    FlowBandRaster::Light shine;
    QColor under = Qt::transparent;
    QRect clip = QRect(0, 0, 4000, 4000);
    QImage::Format format = QImage::Format_ARGB32_Premultiplied;
};

TEST(FlowBandRaster, LeavesWhatAPainterFillingTheOutlinesLeaves) {
    const QTransform identity;
    // The squeeze keeps x = 205 in place, 0.55 * 205 + 0.45 * 205, and brings 775 to 518.5. The
    // mirroring takes 205 to 695, and the shift by -300 starts the bands at -95, left of the
    // image.
    const Case cases[] = {
        {"a level band at fractional places",
         {900, 200},
         identity,
         {made(40.3, 40.3, 17.6, 2, 0.13, sky, 0)},
         light(205, 775)},
        {"level and nearly level bands without a ripple",
         {900, 200},
         identity,
         {made(40.3, 40.3, 17.6, 0, 0, sky, 0.2), made(90.7, 90.72, 9.3, 0, 0, accent, 0.3),
          made(150.1, 149.9, 0.6, 0, 0, sky, 0)},
         light(300, 700)},
        {"steep bands crossing, with the light",
         {900, 420},
         identity,
         {made(10, 380, 24, 6, 0.41, sky, 0.32), made(300, 20, 40.5, 4, 0.41, accent, 0.2),
          made(150, 160, 3, 2, 0.41, sky, 0.111)},
         light(205 + 0.3 * 570, 205 + 0.6 * 570)},
        {"hairlines and a band thinner than a pixel",
         {900, 200},
         identity,
         {made(50, 120, 1, 2, 0.7, sky, 0.3), made(90, 30, 0.4, 3, 0.7, accent, 0.3)},
         light(300, 700)},
        {"twice the pixels",
         {1800, 640},
         QTransform::fromScale(2, 2),
         {made(10, 250, 30, 6, 0.9, sky, 0.25), made(200, 60, 12, 5, 0.9, accent, 0.32)},
         light(400, 650)},
        {"mirrored right to left",
         {900, 300},
         QTransform(-1, 0, 0, 1, 900, 0),
         {made(20, 200, 25, 6, 0.25, sky, 0.3), made(220, 40, 9, 3, 0.25, accent, 0.2)},
         light(250, 500)},
        {"squeezed towards the application column",
         {900, 300},
         QTransform(0.55, 0, 0, 1, (1 - 0.55) * 205, 0),
         {made(20, 200, 25, 6, 0.6, sky, 0.3), made(220, 40, 9, 3, 0.6, accent, 0.2)},
         light(400, 780)},
        {"cut off by the image's edges, over what is there",
         {500, 120},
         QTransform::fromTranslate(-300, -50),
         {made(30, 200, 35, 6, 0.3, sky, 0.3), made(100, 10, 60, 4, 0.3, accent, 0.32)},
         light(350, 600),
         QColor(20, 30, 40, 200)},
        {"within a clip, over an opaque window",
         {900, 300},
         identity,
         {made(20, 200, 25, 6, 0.45, sky, 0.3), made(220, 40, 9, 3, 0.45, accent, 0.2)},
         light(300, 600),
         QColor(236, 236, 236),
         QRect(330, 40, 200, 150),
         QImage::Format_RGB32},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        QImage expected(testCase.size, testCase.format);
        expected.fill(testCase.under);
        QImage drawn = expected;
        paintReference(expected, testCase.clip, testCase.toPixels, testCase.bands, testCase.shine);
        paintRaster(drawn, testCase.clip, testCase.toPixels, testCase.bands, testCase.shine);
        const auto difference = compare(expected, drawn, testCase.under);
        EXPECT_LE(difference.largest, 2) << "at " << difference.where.x() << "," << difference.where.y() << ": "
                                         << std::hex << expected.pixel(difference.where) << " against "
                                         << drawn.pixel(difference.where);
        // Two untouched images would agree as well, so a case whose bands missed the clip would
        // otherwise pass without testing anything.
        EXPECT_GT(difference.changed, 100);
    }
}

TEST(FlowBandRaster, LaysTheRowsBelowDownItselfWhenHandedThem) {
    // Drawn over rows of one colour each, whatever the image held: the same
    // as laying those rows into the clip first and drawing over them, and
    // nothing outside the clip changes.
    const QTransform identity;
    // In the last two cases no band reaches the clip: the one above it ends near 71 and the clip
    // starts at 150. The rows must be laid down all the same.
    const Case cases[] = {
        {"steep bands crossing, with the light, within a clip",
         {900, 420},
         identity,
         {made(10, 380, 24, 6, 0.41, sky, 0.32), made(300, 20, 40.5, 4, 0.41, accent, 0.2)},
         light(300, 600),
         Qt::transparent,
         QRect(250, 30, 420, 300)},
        {"twice the pixels, mirrored, reaching past the image",
         {1800, 400},
         QTransform(-2, 0, 0, 2, 1800, -60),
         {made(10, 250, 30, 6, 0.9, sky, 0.25), made(200, 60, 12, 5, 0.9, accent, 0.32)},
         light(400, 650)},
        {"an opaque window, the bands wholly above the clip",
         {900, 300},
         identity,
         {made(20, 40, 25, 6, 0.45, sky, 0.3)},
         light(300, 600),
         Qt::transparent,
         QRect(100, 150, 700, 100),
         QImage::Format_RGB32},
        {"no bands at all", {400, 100}, identity, {}, light(0, 400), Qt::transparent, QRect(20, 10, 300, 60)},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const bool opaque = testCase.format == QImage::Format_RGB32;
        std::vector<QRgb> rows;
        for (int row = 0; row < testCase.size.height(); ++row) {
            // Neighbouring rows differ, so a shift by one row would show. The translucent ones,
            // alpha 160 to 249, tell replacing the old pixels from blending over them.
            rows.push_back(qPremultiply(qRgba(200 - row / 4, 220 - row / 8, 240, opaque ? 255 : 160 + row % 90)));
        }
        QImage held(testCase.size, testCase.format);
        // Red is none of the row colours: it must survive outside the clip and must not shine
        // through inside it.
        held.fill(QColor(255, 0, 0, 255));
        QImage expected = held;
        // The default clip reaches past the image; unclipped, the loops would index beyond the
        // rows.
        const QRect clip = testCase.clip.intersected(expected.rect());
        for (int row = clip.top(); row <= clip.bottom(); ++row) {
            for (int column = clip.left(); column <= clip.right(); ++column) {
                // setPixel overwrites without blending. Rows are indexed from the image's top, not
                // the clip's.
                expected.setPixel(column, row, rows[static_cast<std::size_t>(row)]);
            }
        }
        const auto handed = handedOver(testCase.bands);
        FlowBandRaster raster;
        raster.draw(expected, testCase.clip, testCase.toPixels, handed, testCase.shine);
        QImage drawn = held;
        // The same raster has just drawn the expected image, so anything it carried over from that
        // call would show up here too.
        raster.draw(drawn, testCase.clip, testCase.toPixels, handed, testCase.shine, rows);
        EXPECT_EQ(drawn, expected);
    }
}

TEST(FlowBandRaster, LeavesTheSamePixelsInWideAndNarrowSteps) {
    // Bands from under a pixel to about 80 thick, so that their insides run
    // for every length from none to many steps, half of them lit; at two
    // pixel ratios, over what the image holds and over rows handed in.
    std::vector<Drawn> bands;
    // The thickness grows with the square of the index, from 0.4 to 76.45. Left ends move down
    // while right ends move up, so the bands cross and blend over each other.
    for (int index = 0; index < 14; ++index) {
        bands.push_back(made(10 + index * 17.3, 260 - index * 13.1, 0.4 + index * index * 0.45, 1 + index % 4, 0.37,
                             index % 2 == 0 ? sky : accent, index % 2 == 0 ? 0.1 * (index % 5) : 0));
    }
    const auto handed = handedOver(bands);
    for (const qreal ratio : {1.0, 2.0}) {
        for (const bool overRows : {false, true}) {
            SCOPED_TRACE(testing::Message() << "ratio " << ratio << (overRows ? ", over rows" : ""));
            QImage wide(QSize(900, 420) * ratio, QImage::Format_ARGB32_Premultiplied);
            wide.fill(QColor(20, 30, 40, 200));
            const QImage before = wide.copy();
            QImage narrow = wide.copy();
            std::vector<QRgb> rows;
            // Without overRows the list stays empty, and the bands are drawn over the image's own
            // pixels.
            for (int row = 0; overRows && row < wide.height(); ++row) {
                rows.push_back(qRgb(200 - row % 90, 210, 220));
            }
            const QTransform toPixels = QTransform::fromScale(ratio, ratio);
            FlowBandRaster(FlowBandRaster::Steps::widest)
                .draw(wide, wide.rect(), toPixels, handed, light(300, 700), rows);
            FlowBandRaster(FlowBandRaster::Steps::narrow)
                .draw(narrow, narrow.rect(), toPixels, handed, light(300, 700), rows);
            EXPECT_TRUE(wide == narrow);
            EXPECT_FALSE(wide == before);
        }
    }
}

TEST(FlowBandRaster, DrawsNothingForNothingToDraw) {
    QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const auto blank = image;
    FlowBandRaster raster;
    const std::vector<QPointF> upper{{10, 10}, {190, 50}};
    // The bad point lies between two good ones, so looking at the ends alone would not find it.
    const std::vector<QPointF> broken{{10, 10}, {std::nan(""), 50}, {190, 50}};
    const std::vector<QPointF> single{{10, 10}};
    // The fifth band is drawable. It is in the list for the calls where the place, the clip or the
    // image format has to stop it.
    const FlowBandRaster::Band bands[] = {{upper, 0, qPremultiply(sky.rgba()), 0.3}, // no thickness
                                          {upper, 10, 0, 0},                         // neither fill nor light
                                          {broken, 10, qPremultiply(sky.rgba()), 0}, // not a number
                                          {single, 10, qPremultiply(sky.rgba()), 0}, // a point
                                          {upper, 10, qPremultiply(sky.rgba()), 0}};
    raster.draw(image, image.rect(), QTransform::fromTranslate(0, 200), bands, light(0, 200)); // below the image
    // Here the whole image is open to drawing, so the four unusable bands are taken without the
    // fifth.
    raster.draw(image, image.rect(), QTransform(), std::span(bands).first(4), light(0, 200));
    // The drawable band's lower edge gets down to 50 + 10 = 60, so a clip from row 61 just misses
    // it.
    raster.draw(image, QRect(0, 61, 200, 39), QTransform(), bands, light(0, 200)); // clipped away
    EXPECT_EQ(image, blank);
    QImage other(200, 100, QImage::Format_RGB888);
    other.fill(Qt::black);
    const auto black = other;
    // Nothing but the 24-bit format keeps the fifth band out of this image.
    raster.draw(other, other.rect(), QTransform(), bands, light(0, 200));
    EXPECT_EQ(other, black);
}

} // namespace
