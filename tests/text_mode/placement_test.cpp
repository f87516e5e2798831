#include <gtest/gtest.h>

#include "platform/text_mode/placement.h"

using platform::text_mode::pictureRect;
using platform::text_mode::Rect;
using platform::text_mode::windowScale;

TEST(Placement, PictureIsCentredAtFourToThreeInWholeMultiplesWhereOneFits) {
    struct Case {
        int width, height;
        Rect expected;
    };
    const Case cases[] = {
        {720, 540, {0, 0, 720, 540}},       // exactly 1x
        {800, 600, {40, 30, 720, 540}},     // 1x with a border all round
        {1439, 1079, {359, 269, 720, 540}}, // just short of 2x
        {1440, 1080, {0, 0, 1440, 1080}},   // 2x
        {1920, 1080, {240, 0, 1440, 1080}}, // wide: border left and right
        {1440, 2000, {0, 460, 1440, 1080}}, // tall: border above and below
        {640, 480, {0, 0, 640, 480}},       // smaller than 1x: still 4:3, filling the window
        {400, 600, {0, 150, 400, 300}},
        {1000, 300, {300, 0, 400, 300}},
        {0, 0, {0, 0, 0, 0}},
        {-5, 10, {0, 5, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        const Rect r = pictureRect(c.width, c.height);
        EXPECT_EQ(r, c.expected) << r.x << "," << r.y << " " << r.width << "x" << r.height;
    }
}

TEST(Placement, NewWindowTakesTheLargestMultipleThatLeavesRoom) {
    struct Case {
        int width, height, scale;
    };
    const Case cases[] = {{1920, 1080, 1}, {2560, 1440, 2}, {3840, 2160, 3}, {1280, 1024, 1}, {1707, 1280, 2}, {1706, 1280, 1}, {640, 480, 1}, {0, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        EXPECT_EQ(windowScale(c.width, c.height), c.scale);
    }
}
