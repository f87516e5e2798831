#pragma once

namespace media::text_mode {

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
    bool empty() const { return width <= 0 || height <= 0; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

// The 720x400 picture as the old monitor showed it, at 4:3.
constexpr int shownWidth = 720;
constexpr int shownHeight = 540;

// How the picture is brought to its size.
enum class Scaling {
    // Any size: each drawn pixel the average of the picture pixels it covers (nearest
    // neighbour to the largest whole multiple, then one area-weighted step for the rest), so
    // strokes keep their weight and only their edges blend.
    Smooth,
    // Nearest neighbour only, at the largest whole multiple of 720x540 that fits (no pixel
    // blended), for those who want every pixel sharp; Smooth where not even 720x540 fits.
    WholeMultiples,
};

// The border colour shows at least this much all round the picture, as a monitor's overscan
// showed it: 2 % of the drawable's height, rounded up.
int borderSize(int height);

// Where the picture goes in a drawable of `width` x `height` pixels: centred, exactly 4:3,
// the largest that fits inside the border (for WholeMultiples, the largest whole multiple
// of 720x540 that does). The border colour fills the rest.
Rect pictureRect(int width, int height, Scaling scaling = Scaling::Smooth);

// The least height of a drawable `width` pixels wide whose picture is as wide as that width
// lets it be: the picture with its border and nothing more, for a screen that wants the
// rest of its height for something else.
int fittingHeight(int width, Scaling scaling = Scaling::Smooth);

struct Size {
    int width = 0, height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

// The smallest 4:3 window whose picture is exactly `scale` times 720x540 (752x564 for 1).
Size windowSize(int scale);

// The whole multiple for a new window on a display whose usable area is `width` x
// `height`: the largest that leaves some room around it, at least 1.
int windowScale(int width, int height);

}  // namespace media::text_mode
