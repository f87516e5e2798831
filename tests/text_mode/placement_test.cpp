#include <gtest/gtest.h>

#include <algorithm>

#include "media/text_mode/placement.h"

using media::text_mode::fittingHeight;
using media::text_mode::pictureRect;
using media::text_mode::Rect;
using media::text_mode::Scaling;
using media::text_mode::Size;
using media::text_mode::windowScale;
using media::text_mode::windowSize;

TEST(Placement, PictureIsTheLargestFourToThreeInsideTheBorderCentred) {
    struct Case {
        int width, height;
        Rect expected;
    };
    const Case cases[] = {
        {752, 564, {16, 12, 720, 540}},       // the new window: exactly 720x540
        {720, 540, {16, 12, 688, 516}},       // at least 11 pixels of border all round
        {800, 600, {16, 12, 768, 576}},       // 4:3 in a 4:3 window
        {1000, 700, {52, 14, 896, 672}},      // between whole multiples: all the room there is
        {1920, 1080, {270, 22, 1380, 1035}},  // wide: border above and below too
        {1440, 2000, {40, 490, 1360, 1020}},  // tall: the border left and right, room above and below
        {640, 480, {14, 10, 612, 459}},       // smaller than 720x540: still 4:3 in a border
        {400, 300, {8, 6, 384, 288}},        {0, 0, {0, 0, 0, 0}}, {-5, 10, {0, 5, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        const Rect r = pictureRect(c.width, c.height);
        EXPECT_EQ(r, c.expected) << r.x << "," << r.y << " " << r.width << "x" << r.height;
    }
}

TEST(Placement, WholeMultiplesTakeTheLargestThatFitsInsideTheBorder) {
    EXPECT_EQ(pictureRect(1000, 700, Scaling::WholeMultiples), (Rect{140, 80, 720, 540}));
    EXPECT_EQ(pictureRect(1502, 1126, Scaling::WholeMultiples), (Rect{31, 23, 1440, 1080}));
    EXPECT_EQ(pictureRect(1502, 1125, Scaling::WholeMultiples), (Rect{391, 292, 720, 540}));
}

TEST(Placement, AFittingHeightHoldsThePictureAsWideAsTheWidthAllowsAndNoMore) {
    for (const Scaling scaling : {Scaling::Smooth, Scaling::WholeMultiples}) {
        for (const int width : {100, 390, 400, 752, 1170, 1502, 2532, 3840}) {
            SCOPED_TRACE(testing::Message() << width << (scaling == Scaling::WholeMultiples ? " whole" : ""));
            const int height = fittingHeight(width, scaling);
            const Rect fit = pictureRect(width, height, scaling);
            int widest = 0;
            for (int taller = height; taller <= height + 2 * width; ++taller) {
                widest = std::max(widest, pictureRect(width, taller, scaling).width);
            }
            EXPECT_EQ(fit.width, widest) << "as wide as at any greater height";
            EXPECT_LT(pictureRect(width, height - 1, scaling).width, fit.width) << "the least such height";
        }
    }
    EXPECT_EQ(fittingHeight(1170), 885);  // a phone 390 CSS pixels wide, 3 device pixels to each
    EXPECT_EQ(fittingHeight(0), 0);
}

TEST(Placement, NewWindowTakesTheLargestMultipleThatLeavesRoom) {
    EXPECT_EQ(windowSize(1), (Size{752, 564}));
    for (int scale = 1; scale <= 4; ++scale) {
        const Size s = windowSize(scale);
        const Rect r = pictureRect(s.width, s.height);
        EXPECT_EQ(r.width, 720 * scale);
        EXPECT_EQ(r.height, 540 * scale);
        EXPECT_NE(pictureRect(s.width - 1, s.height - 1).width, 720 * scale) << "the smallest such";
    }
    struct Case {
        int width, height, scale;
    };
    const Case cases[] = {{1920, 1080, 1}, {2560, 1440, 2}, {3840, 2160, 3}, {1280, 1024, 1},
                          {1669, 1252, 2}, {1668, 1252, 1}, {640, 480, 1},   {0, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        EXPECT_EQ(windowScale(c.width, c.height), c.scale);
    }
}
