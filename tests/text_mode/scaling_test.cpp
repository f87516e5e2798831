#include <gtest/gtest.h>

#include "platform/text_mode/scaling.h"

namespace {

using namespace platform::text_mode;

}  // namespace

TEST(Scaling, EachDrawnPixelShowsTheNearestPicturePixel) {
    struct Case {
        int offset, source, shown, expected;
    };
    const Case cases[] = {
        {0, 720, 720, 0},   {719, 720, 720, 719},  // 1:1
        {0, 720, 1440, 0},  {1, 720, 1440, 0},    {2, 720, 1440, 1}, {1439, 720, 1440, 719},  // 2x
        {0, 400, 540, 0},   {1, 400, 540, 1},     {2, 400, 540, 1},  {539, 400, 540, 399},   // 4:3
        {0, 400, 300, 0},   {299, 400, 300, 399},  // smaller than the picture
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset << " of " << c.shown);
        EXPECT_EQ(sourcePixel(c.offset, c.source, c.shown), c.expected);
    }
    // Stretched 400 to 540, every picture row is shown, on one or two drawn rows.
    std::vector<int> rowsShowing(400);
    for (int d = 0; d < 540; ++d) ++rowsShowing[static_cast<std::size_t>(sourcePixel(d, 400, 540))];
    for (int n : rowsShowing) EXPECT_TRUE(n == 1 || n == 2) << n;
}

TEST(Scaling, ShownSpanIsExactlyThePixelsShowingTheRange) {
    // Checked against every drawn pixel, for the scales a window takes.
    for (const auto& [source, shown] : {std::pair{720, 720}, {720, 1440}, {400, 540}, {400, 1080}, {400, 333}, {720, 641}}) {
        for (const auto& [from, to] : {std::pair{0, 1}, {0, 9}, {9, 18}, {14, 16}, {source - 9, source}, {0, source}, {5, 5}}) {
            const Span span = shownSpan(from, to, source, shown);
            for (int d = 0; d < shown; ++d) {
                const int s = sourcePixel(d, source, shown);
                const bool inside = d >= span.first && d < span.second;
                ASSERT_EQ(inside, s >= from && s < to)
                    << "drawn " << d << " shows " << s << "; span " << span.first << "-" << span.second << " for "
                    << from << "-" << to << ", " << source << " over " << shown;
            }
        }
    }
}

TEST(Scaling, ScalingTheWholePictureOrAPartGivesTheSamePixels) {
    std::vector<Pixel> picture(static_cast<std::size_t>(pictureWidth * pictureHeight));
    for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<Pixel>(i * 2654435761u);
    const Rect place = pictureRect(1000, 700);  // 720x540 at (140, 80)
    std::vector<Pixel> whole(1000 * 700, 0), parts(1000 * 700, 0);
    scalePicture(picture, place, place, whole.data(), 1000);
    // One cell at a time, as changes come.
    for (int row = 0; row < 25; ++row) {
        for (int column = 0; column < 80; ++column) {
            const Rect cell{column * cellWidth, row * cellHeight, cellWidth, cellHeight};
            scalePicture(picture, place, shownRect(cell, place), parts.data(), 1000);
        }
    }
    EXPECT_EQ(parts, whole);
    EXPECT_EQ(whole[0], 0u) << "nothing drawn outside the place";
    EXPECT_EQ(whole[80 * 1000 + 140], picture[0]);
    EXPECT_EQ(whole[(80 + 539) * 1000 + 140 + 719], picture.back());
}
