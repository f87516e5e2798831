#pragma once

namespace platform::text_mode {

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
    bool empty() const { return width <= 0 || height <= 0; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

// The 720x400 picture as the old monitor showed it, at 4:3.
constexpr int shownWidth = 720;
constexpr int shownHeight = 540;

// Where the picture goes in a drawable of `width` x `height` pixels: centred, at 4:3, the
// largest whole multiple of 720x540 that fits, or else the largest 4:3 rectangle that does.
// The border colour fills the rest.
Rect pictureRect(int width, int height);

// A new window at scale 1: the picture with the border colour all round it, as a monitor's
// overscan showed it; still 4:3.
constexpr int windowWidth = 768;
constexpr int windowHeight = 576;

// The whole multiple of 768x576 for a new window on a display whose usable area is
// `width` x `height`: the largest that leaves some room around it, at least 1.
int windowScale(int width, int height);

}  // namespace platform::text_mode
