#include "Interface/Motion/UnderlayCopy.h"

#include <gtest/gtest.h>

#include <QEvent>
#include <QImage>
#include <QWidget>
#include <vector>

using namespace deruzev;

namespace {

// A device with the owner 10 pixels in and 5 down, each row of one colour.
struct Device {
    QWidget owner;
    QImage image{100, 80, QImage::Format_ARGB32_Premultiplied};
    QTransform toDevice = QTransform::fromTranslate(10, 5);

    Device() {
        owner.resize(40, 30);
        for (int row = 0; row < image.height(); ++row) {
            rowColour(row, qRgb(row, 255 - row, 90));
        }
    }
    void rowColour(int row, QRgb colour) {
        for (int column = 0; column < image.width(); ++column) {
            image.setPixel(column, row, colour);
        }
    }
};

TEST(UnderlayCopy, FindsRowsOfOneColourOnlyWhereItHoldsThem) {
    Device device;
    UnderlayCopy copy(device.owner);
    std::vector<QRgb> rows;
    EXPECT_FALSE(copy.plainRows(device.image, QRect(0, 0, 40, 30), device.toDevice, rows)); // nothing taken

    copy.take(device.image, QRect(0, 0, 40, 20), device.toDevice);
    ASSERT_TRUE(copy.plainRows(device.image, QRect(5, 2, 30, 18), device.toDevice, rows));
    ASSERT_EQ(rows.size(), 80u);
    EXPECT_EQ(rows[7], device.image.pixel(50, 7));
    EXPECT_EQ(rows[24], device.image.pixel(12, 24));
    EXPECT_FALSE(copy.plainRows(device.image, QRect(0, 10, 40, 20), device.toDevice, rows)); // partly not taken

    // A row with a dot in it is not of one colour; the rows around it are.
    device.image.setPixel(30, 5 + 25, qRgb(1, 2, 3));
    copy.take(device.image, QRect(0, 20, 40, 10), device.toDevice);
    EXPECT_FALSE(copy.plainRows(device.image, QRect(0, 20, 40, 10), device.toDevice, rows));
    EXPECT_TRUE(copy.plainRows(device.image, QRect(0, 26, 40, 4), device.toDevice, rows));
    EXPECT_TRUE(copy.plainRows(device.image, QRect(0, 0, 40, 25), device.toDevice, rows));

    // Another format, or a place that is not whole pixels: no.
    QImage other = device.image.convertToFormat(QImage::Format_RGB32);
    EXPECT_FALSE(copy.plainRows(other, QRect(0, 0, 40, 10), device.toDevice, rows));
    EXPECT_FALSE(copy.plainRows(device.image, QRect(0, 0, 40, 10), QTransform::fromTranslate(10.5, 5), rows));
}

TEST(UnderlayCopy, ARowTakenInPartsHoldsOneColourOnlyIfEveryPartHasIt) {
    Device device;
    UnderlayCopy copy(device.owner);
    std::vector<QRgb> rows;
    const int row = 5 + 3;
    auto takeRow = [&](int left, int width, QRgb colour) {
        for (int column = 10 + left; column < 10 + left + width; ++column) {
            device.image.setPixel(column, row, colour);
        }
        copy.take(device.image, QRect(left, 3, width, 1), device.toDevice);
    };
    const QRect whole(0, 3, 40, 1);

    takeRow(0, 20, qRgb(10, 20, 30));
    takeRow(20, 20, qRgb(10, 20, 30));
    ASSERT_TRUE(copy.plainRows(device.image, whole, device.toDevice, rows));
    EXPECT_EQ(rows[row], qRgb(10, 20, 30));

    // Half of it again in another colour: the row now holds two.
    takeRow(0, 20, qRgb(99, 20, 30));
    EXPECT_FALSE(copy.plainRows(device.image, whole, device.toDevice, rows));
    EXPECT_FALSE(copy.plainRows(device.image, QRect(0, 3, 20, 1), device.toDevice, rows));

    // All of it again in one colour.
    takeRow(0, 40, qRgb(99, 20, 30));
    ASSERT_TRUE(copy.plainRows(device.image, whole, device.toDevice, rows));
    EXPECT_EQ(rows[row], qRgb(99, 20, 30));

    // Once what lies below may have changed, the copy holds nothing.
    QEvent resized(QEvent::Resize);
    copy.follow(resized);
    EXPECT_FALSE(copy.plainRows(device.image, whole, device.toDevice, rows));
}

} // namespace
