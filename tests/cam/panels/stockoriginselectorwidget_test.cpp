#include "cam/panels/stockoriginselectorwidget.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

namespace {

// The selected node's dark ring shows 2 px right of the node's centre.
bool darkMarkerAt(const QImage& image, double x, double y)
{
    const QPoint at(int(std::lround(x + 2.0)), int(std::lround(y)));
    for (int dx = -1; dx <= 1; ++dx) {
        const QRgb pixel = image.pixel(at + QPoint(dx, 0));
        if (std::abs(qRed(pixel) - 40) <= 10 && std::abs(qGreen(pixel) - 40) <= 10 && std::abs(qBlue(pixel) - 40) <= 10)
            return true;
    }
    return false;
}

QImage picture(cam::StockOriginSelectorWidget& selector)
{
    return selector.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

TEST(StockOriginSelectorWidget, ShowsAndPicksNodes)
{
    cam::StockOriginSelectorWidget selector;
    selector.resize(150, 150);
    selector.show();
    ASSERT_EQ(selector.nodes().size(), 19u);
    // The top centre starts selected: its dark disc around a white dot.
    EXPECT_TRUE(darkMarkerAt(picture(selector), 75, 41.7));

    QSignalSpy picked(&selector, &cam::StockOriginSelectorWidget::nodeSelected);
    QTest::mouseClick(&selector, Qt::LeftButton, {}, QPoint(133, 108));
    ASSERT_EQ(picked.count(), 1);
    EXPECT_EQ(picked.at(0).at(0).toDouble(), 1.0);
    EXPECT_EQ(picked.at(0).at(1).toDouble(), 0.0);
    EXPECT_EQ(picked.at(0).at(2).toDouble(), 0.0);
    QImage image = picture(selector);
    EXPECT_TRUE(darkMarkerAt(image, 132.7, 108.3));
    EXPECT_FALSE(darkMarkerAt(image, 75, 41.7));

    // 12 px or more from every node: nothing.
    QTest::mouseClick(&selector, Qt::LeftButton, {}, QPoint(5, 75));
    EXPECT_EQ(picked.count(), 1);

    // The centre holds three nodes; the one nearest the viewer wins and its
    // marker shows.
    QTest::mouseClick(&selector, Qt::LeftButton, {}, QPoint(75, 75));
    ASSERT_EQ(picked.count(), 2);
    EXPECT_EQ(picked.at(1).at(0).toDouble(), 1.0);
    EXPECT_EQ(picked.at(1).at(1).toDouble(), 1.0);
    EXPECT_EQ(picked.at(1).at(2).toDouble(), 1.0);
    image = picture(selector);
    EXPECT_TRUE(darkMarkerAt(image, 75, 75));
}
