#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <fstream>
#include <map>
#include <cstdlib>
#include <string>

#include "console/screen.h"
#include "media/text_mode/font.h"
#include "media/text_mode/pixel_painter.h"
#include "media/text_mode/scaling.h"

namespace {

using namespace media::text_mode;

// The sizes a window or a page takes: below, at and above 720x540, wide and 4:3.
constexpr Size sizes[] = {{400, 300}, {640, 480}, {719, 539}, {720, 540}, {1000, 700}, {1440, 1080}, {1920, 1080}};

std::vector<Pixel> drawn(const std::vector<Pixel>& picture, const Scaler& s, Size size, Pixel fill = 0) {
    std::vector<Pixel> out(static_cast<std::size_t>(size.width * size.height), fill);
    s.draw(picture, {0, 0, size.width, size.height}, out.data(), size.width);
    return out;
}

int grey(Pixel p) { return static_cast<int>(((p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF)) / 3); }

// White on black, one row of the screen given per string.
std::vector<Pixel> pictureOf(const std::vector<std::string>& rows) {
    console::Screen screen;
    screen.setColors(15, 0, 0);
    screen.clear();
    for (std::size_t r = 0; r < rows.size(); ++r) {
        screen.moveCursor(static_cast<int>(r) + 1, 1);
        for (char c : rows[r]) screen.put(c);
    }
    PixelPainter painter;
    painter.paint(screen, {false, true});
    return painter.pixels();
}

}  // namespace

TEST(Scaling, ScalingTheWholePictureOrAPartGivesTheSamePixels) {
    std::vector<Pixel> picture(static_cast<std::size_t>(pictureWidth * pictureHeight));
    for (std::size_t i = 0; i < picture.size(); ++i)
        picture[i] = opaque(static_cast<Pixel>(i * 2654435761u) & 0xFFFFFF);
    for (const Size size : sizes) {
        SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
        const Scaler s(pictureRect(size.width, size.height), Scaling::Smooth);
        const std::vector<Pixel> whole = drawn(picture, s, size);
        std::vector<Pixel> parts(whole.size(), 0);
        // One cell at a time, as changes come: each redraws all it shows, blends included.
        for (int row = 0; row < 25; ++row) {
            for (int column = 0; column < 80; ++column) {
                const Rect area = s.shownRect({column * cellWidth, row * cellHeight, cellWidth, cellHeight});
                s.draw(picture, area, parts.data(), size.width);
            }
        }
        ASSERT_EQ(parts, whole);
        EXPECT_EQ(whole[0], 0u) << "nothing drawn outside the place";
    }
}

TEST(Scaling, ABufferHoldingOnlyABandOfTheDrawableGetsTheSamePixels) {
    // A page draws its canvas a band at a time through a small buffer, whatever the size.
    std::vector<Pixel> picture(static_cast<std::size_t>(pictureWidth * pictureHeight));
    for (std::size_t i = 0; i < picture.size(); ++i)
        picture[i] = opaque(static_cast<Pixel>(i * 2246822519u) & 0xFFFFFF);
    for (const Size size : sizes) {
        SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
        const Scaler s(pictureRect(size.width, size.height), Scaling::Smooth);
        const std::vector<Pixel> whole = drawn(picture, s, size);
        // Odd bands, offset from the left, part of them in the border.
        const int left = 3, width = size.width - 5, rows = 37;
        for (int y = 0; y < size.height; y += rows) {
            const int n = std::min(rows, size.height - y);
            std::vector<Pixel> band(static_cast<std::size_t>(width * n), 0);
            s.draw(picture, {left, y, width, n}, band.data(), width, left, y);
            for (int r = 0; r < n; ++r) {
                for (int x = 0; x < width; ++x) {
                    ASSERT_EQ(band[static_cast<std::size_t>(r * width + x)],
                              whole[static_cast<std::size_t>((y + r) * size.width + left + x)])
                        << left + x << "," << y + r;
                }
            }
        }
    }
}

TEST(Scaling, AFlatColourStaysExactlyItselfAndAWholeMultipleIsExact) {
    const std::vector<Pixel> flat(static_cast<std::size_t>(pictureWidth * pictureHeight), opaque(0x55FFAA));
    for (const Size size : sizes) {
        const Scaler s(pictureRect(size.width, size.height), Scaling::Smooth);
        const std::vector<Pixel> out = drawn(flat, s, size, opaque(0));
        const Rect p = s.place();
        for (int y = p.y; y < p.y + p.height; ++y) {
            for (int x = p.x; x < p.x + p.width; ++x) {
                ASSERT_EQ(out[static_cast<std::size_t>(y * size.width + x)], opaque(0x55FFAA)) << x << "," << y;
            }
        }
    }
    // At exactly 1440 wide each picture column is two drawn ones, unblended.
    std::vector<Pixel> stripes(static_cast<std::size_t>(pictureWidth * pictureHeight));
    for (std::size_t i = 0; i < stripes.size(); ++i) stripes[i] = opaque(i % 3 == 0 ? 0xFFFFFF : 0x0000AA);
    const Scaler s({0, 0, 1440, 1080}, Scaling::Smooth);
    const std::vector<Pixel> out = drawn(stripes, s, {1440, 1080});
    for (int x = 0; x < 1440; ++x)
        ASSERT_EQ(out[static_cast<std::size_t>(x)], stripes[static_cast<std::size_t>(x / 2)]) << x;
}

TEST(Scaling, EveryStrokeKeepsItsWeightWhereverItFalls) {
    // A one-pixel line in each picture column in turn: however the columns fall on the drawn
    // pixels, each one's ink is the same, so no stroke is drawn twice as wide as another.
    for (const Size size : sizes) {
        SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
        const Scaler s(pictureRect(size.width, size.height), Scaling::Smooth);
        const Rect p = s.place();
        const bool narrow = p.width < shownWidth;
        int least = 1 << 30, most = 0;
        for (int column = 0; column < pictureWidth; ++column) {
            if (narrow && column % cellWidth == cellWidth - 1) continue;  // the ninth is left out
            std::vector<Pixel> picture(static_cast<std::size_t>(pictureWidth * pictureHeight), opaque(0));
            for (int y = 0; y < pictureHeight; ++y)
                picture[static_cast<std::size_t>(y * pictureWidth + column)] = opaque(0xFFFFFF);
            std::vector<Pixel> out(static_cast<std::size_t>(size.width), 0);
            s.draw(picture, {0, p.y, size.width, 1}, out.data() - static_cast<std::ptrdiff_t>(p.y) * size.width,
                   size.width);
            int ink = 0;
            for (Pixel v : out) ink += grey(v);
            least = std::min(least, ink);
            most = std::max(most, ink);
        }
        // One part in 255 for each drawn pixel the line touches, from rounding.
        EXPECT_LE(most - least, 3) << least << " to " << most;
        EXPECT_GT(least, 0) << "a column vanished";
    }
}

TEST(Scaling, AtEverySizeThePictureIsFourToThreeInsideABorderAndEveryGlyphReads) {
    // Letters that differ in a single stroke, in every column of the screen (so at every
    // phase of the scaling): each cell must still tell them apart, by at least a fair share
    // of the ink by which the glyphs differ.
    const std::vector<Pixel> first = pictureOf({std::string(80, 'M'), std::string(80, 'W'), std::string(80, 'T')});
    const std::vector<Pixel> second = pictureOf({std::string(80, 'N'), std::string(80, 'U'), std::string(80, 'I')});
    for (const Size size : sizes) {
        SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
        const Rect p = pictureRect(size.width, size.height);
        EXPECT_EQ(p.width * 3, p.height * 4) << p.width << "x" << p.height;
        const int border = (size.height * 2 + 99) / 100;
        EXPECT_GE(p.x, border);
        EXPECT_GE(p.y, border);
        EXPECT_GE(size.width - p.x - p.width, border);
        EXPECT_GE(size.height - p.y - p.height, border);
        EXPECT_LE(std::abs((size.width - p.x - p.width) - p.x), 1) << "centred";
        EXPECT_LE(std::abs((size.height - p.y - p.height) - p.y), 1) << "centred";
        // Not smaller than it need be: one more 4x3 step would cross the border.
        EXPECT_TRUE(p.width + 4 > size.width - 2 * border || p.height + 3 > size.height - 2 * border);

        const Scaler s(p, Scaling::Smooth);
        const std::vector<Pixel> one = drawn(first, s, size), two = drawn(second, s, size);
        const double area = static_cast<double>(p.width) / (p.width < shownWidth ? 640 : 720) * p.height / 400;
        for (int row = 0; row < 3; ++row) {
            const unsigned char a = static_cast<unsigned char>("MWT"[row]), b = static_cast<unsigned char>("NUI"[row]);
            int differing = 0;
            for (int y = 0; y < 16; ++y) differing += std::popcount(static_cast<unsigned>(glyph(a)[y] ^ glyph(b)[y]));
            for (int column = 0; column < 80; ++column) {
                const Rect cell = s.shownRect({column * cellWidth, row * cellHeight, cellWidth, cellHeight});
                // The cell's pixels reach at most one drawn pixel past its own share.
                const double share = static_cast<double>(p.width) / 80;
                ASSERT_GE(cell.x, p.x + static_cast<int>(column * share) - 1);
                ASSERT_LE(cell.x + cell.width, p.x + static_cast<int>((column + 1) * share) + 2);
                long difference = 0;
                for (int y = cell.y; y < cell.y + cell.height; ++y) {
                    for (int x = cell.x; x < cell.x + cell.width; ++x) {
                        const auto i = static_cast<std::size_t>(y * size.width + x);
                        difference += std::abs(grey(one[i]) - grey(two[i]));
                    }
                }
                ASSERT_GE(difference, static_cast<long>(0.5 * differing * area * 255))
                    << static_cast<char>(a) << " and " << static_cast<char>(b) << " in column " << column + 1;
            }
        }
    }
}

TEST(Scaling, WholeMultiplesShowEachPicturePixelUnblended) {
    std::vector<Pixel> picture(static_cast<std::size_t>(pictureWidth * pictureHeight));
    for (std::size_t i = 0; i < picture.size(); ++i)
        picture[i] = opaque(static_cast<Pixel>(i * 2654435761u) & 0xFFFFFF);
    const Size size{1000, 700};
    const Rect p = pictureRect(size.width, size.height, Scaling::WholeMultiples);
    ASSERT_EQ(p, (Rect{140, 80, 720, 540}));
    const std::vector<Pixel> out = drawn(picture, Scaler(p, Scaling::WholeMultiples), size);
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            const Pixel want = picture[static_cast<std::size_t>(((2 * y + 1) * 400 / 1080) * pictureWidth + x)];
            ASSERT_EQ(out[static_cast<std::size_t>((p.y + y) * size.width + p.x + x)], want) << x << "," << y;
        }
    }
    // Where not even 720x540 fits, it scales as the default does.
    EXPECT_EQ(pictureRect(640, 480, Scaling::WholeMultiples), pictureRect(640, 480));
}

namespace {

// The page's start screen: one line in the title's colours, no cursor, nothing blinking.
console::Screen startScreen() {
    const std::string message = "PRESS ANY KEY OR CLICK TO START";
    console::Screen screen;
    screen.setColors(7, 1, 9);
    screen.clear();
    screen.moveCursor(13, 1 + (console::screenColumns - static_cast<int>(message.size())) / 2);
    for (char ch : message) screen.put(ch);
    return screen;
}

// FNV-1a over each pixel's red, green and blue, row by row: what the page's test computes
// from its canvas.
std::uint32_t frameHash(const std::vector<Pixel>& frame) {
    std::uint32_t h = 2166136261u;
    for (const Pixel p : frame) {
        for (const int shift : {16, 8, 0}) {
            h ^= p >> shift & 0xFF;
            h *= 16777619u;
        }
    }
    return h;
}

}  // namespace

TEST(Scaling, FramesAtEverySizeAreTheOnesThePageDrawsToo) {
    // The window and the page scale with this same code; the page's test checks its canvas
    // against the same file, so that at the same size the two are the same to the pixel.
    std::ifstream file(std::string(QUOBB_GOLDEN_DIR) + "/start_screen_frames.txt");
    ASSERT_TRUE(file) << "start_screen_frames.txt";
    std::map<std::string, std::string> want;
    for (std::string size, hash; file >> size >> hash;) want[size] = hash;
    PixelPainter painter;
    painter.paint(startScreen(), {});
    for (const Size size : sizes) {
        for (const Scaling scaling : {Scaling::Smooth, Scaling::WholeMultiples}) {
            const std::string key = std::to_string(size.width) + "x" + std::to_string(size.height) +
                                    (scaling == Scaling::WholeMultiples ? "-whole" : "");
            std::vector<Pixel> frame(static_cast<std::size_t>(size.width * size.height), painter.border());
            Scaler(pictureRect(size.width, size.height, scaling), scaling)
                .draw(painter.pixels(), {0, 0, size.width, size.height}, frame.data(), size.width);
            char hash[16];
            std::snprintf(hash, sizeof hash, "%08x", frameHash(frame));
            EXPECT_EQ(want[key], hash) << key;
        }
    }
}
