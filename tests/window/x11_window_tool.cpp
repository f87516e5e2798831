// What the end-to-end test needs from the X server beyond typing: the game's window found by
// its title, its picture as a PNG, its 80x25 text read back through the font table, the
// colours of a cell, and the window manager's close, sent as a window manager would (there
// is none under Xvfb).
//
// usage: x11_window_tool find                      prints the window's id, or fails
//        x11_window_tool shot WINDOW OUT.png [cursor [above ROW]]
//            with `cursor`, also prints where that same picture shows the underline cursor,
//            as "ROW COLUMN", or "none" (a picture in a known blink phase); with `above`,
//            the picture from text row ROW down is left black
//        x11_window_tool text WINDOW               the 25 rows, trailing blanks trimmed
//        x11_window_tool cell WINDOW ROW COLUMN    "FOREGROUND BACKGROUND CURSOR" as RRGGBB RRGGBB 0|1
//        x11_window_tool pixel WINDOW X Y          RRGGBB
//        x11_window_tool colours WINDOW            "COLOURED DARK": how many pixels are in a
//            colour (not a grey) and how many are dark, in any window
//        x11_window_tool placed WINDOW             "WIDTHxHEIGHT X,Y WIDTHxHEIGHT": the window's size
//            and where the picture lies in it, read back from its pixels; fails unless that is
//            where the placement rule puts it for that size
//        x11_window_tool close WINDOW
//        x11_window_tool wait-colour X Y RRGGBB TIMEOUT_MS
//            waits for the window and for that colour at (X, Y); prints the wall clock then
//            in nanoseconds

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "media/text_mode/font.h"
#include "media/text_mode/pixel_painter.h"
#include "media/text_mode/placement.h"
#include "png_writer.h"

namespace {

namespace text_mode = media::text_mode;

constexpr const char* windowTitle = "QUOBB VELDRAKE";

struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;  // 0xRRGGBB
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

std::uint32_t channel(unsigned long pixel, unsigned long mask) {
    unsigned long v = pixel & mask;
    if (mask == 0) return 0;
    while ((mask & 1) == 0) {
        mask >>= 1;
        v >>= 1;
    }
    return static_cast<std::uint32_t>(v * 255 / mask);
}

std::optional<Picture> grab(Display* display, Window window, int x = 0, int y = 0, int w = 0, int h = 0) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes)) return std::nullopt;
    if (w == 0) {
        w = attributes.width;
        h = attributes.height;
    }
    XImage* image =
        XGetImage(display, window, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap);
    if (image == nullptr) return std::nullopt;
    Picture p{w, h, std::vector<std::uint32_t>(static_cast<std::size_t>(w * h))};
    for (int row = 0; row < h; ++row) {
        for (int column = 0; column < w; ++column) {
            const unsigned long v = XGetPixel(image, column, row);
            p.pixels[static_cast<std::size_t>(row * w + column)] =
                channel(v, image->red_mask) << 16 | channel(v, image->green_mask) << 8 | channel(v, image->blue_mask);
        }
    }
    XDestroyImage(image);
    return p;
}

std::optional<Window> findWindow(Display* display, Window under) {
    // The title's bytes, whatever encoding the window gave them (UTF-8 in a UTF-8 locale).
    XTextProperty name{};
    if (XGetWMName(display, under, &name) && name.value != nullptr) {
        // The title, or the title with what the ending adds to it.
        const bool match =
            std::string(reinterpret_cast<const char*>(name.value), name.nitems).rfind(windowTitle, 0) == 0;
        XFree(name.value);
        XWindowAttributes attributes{};
        if (match && XGetWindowAttributes(display, under, &attributes) && attributes.map_state == IsViewable)
            return under;
    }
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, under, &root, &parent, &children, &count)) return std::nullopt;
    std::optional<Window> found;
    for (unsigned i = 0; i < count && !found; ++i) found = findWindow(display, children[i]);
    if (children != nullptr) XFree(children);
    return found;
}

// The colour that shows picture pixel (x, y): from the middle of its run of window pixels.
std::uint32_t shown(const Picture& p, media::text_mode::Rect place, int x, int y) {
    const int wx = place.x + (2 * x + 1) * place.width / (2 * media::text_mode::pictureWidth);
    const int wy = place.y + (2 * y + 1) * place.height / (2 * media::text_mode::pictureHeight);
    return p.at(wx, wy);
}

struct CellReading {
    char ch = '?';
    std::uint32_t foreground = 0, background = 0;
    bool cursor = false;
};

int distance(std::uint32_t a, std::uint32_t b) {
    int d = 0;
    for (int shift = 0; shift <= 16; shift += 8)
        d += std::abs(static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF));
    return d;
}

// One cell read back: the background is the ninth column's top pixel (the game prints no
// line characters), the lit pixels are matched against the font table. An edge between two
// colours may be drawn blended: a pixel counts as lit when it is nearer the cell's
// foreground (its colour farthest from the background) than its background.
CellReading readCell(const Picture& p, media::text_mode::Rect place, int row, int column) {
    const int left = (column - 1) * media::text_mode::cellWidth, top = (row - 1) * media::text_mode::cellHeight;
    CellReading r;
    r.background = shown(p, place, left + 8, top);
    r.foreground = r.background;
    std::uint32_t samples[media::text_mode::cellHeight][media::text_mode::cellWidth];
    int farthest = 0;
    for (int y = 0; y < media::text_mode::cellHeight; ++y) {
        for (int x = 0; x < media::text_mode::cellWidth; ++x) {
            samples[y][x] = shown(p, place, left + x, top + y);
            if (const int d = distance(samples[y][x], r.background); d > farthest) {
                farthest = d;
                r.foreground = samples[y][x];
            }
        }
    }
    const auto lit = [&](int x, int y) {
        return farthest > 0 && distance(samples[y][x], r.background) > distance(samples[y][x], r.foreground);
    };
    media::text_mode::Glyph bits{};
    for (int y = 0; y < media::text_mode::cellHeight; ++y) {
        for (int x = 0; x < media::text_mode::glyphWidth; ++x) {
            if (lit(x, y)) bits[static_cast<std::size_t>(y)] |= static_cast<std::uint8_t>(0x80 >> x);
        }
    }
    // The underline cursor lights scan lines 13 and 14 across the whole cell, ninth column too.
    r.cursor = bits[13] == 0xFF && bits[14] == 0xFF && lit(8, 13);
    for (int pass = 0; pass < 2; ++pass) {
        for (int code = 32; code < 127; ++code) {
            media::text_mode::Glyph g = media::text_mode::glyph(static_cast<unsigned char>(code));
            media::text_mode::Glyph b = bits;
            if (pass == 1) {
                if (!r.cursor) break;
                g[13] = g[14] = b[13] = b[14] = 0;
            }
            if (g == b) {
                r.ch = static_cast<char>(code);
                return r;
            }
        }
    }
    return r;
}

// The picture's edges found from its pixels: from the middle of each side of the window,
// the first pixel inward that is not the border colour (the window's corner pixel).
bool readPlacement(const Picture& p, media::text_mode::Rect want) {
    const std::uint32_t border = p.at(0, 0);
    const int midX = p.width / 2, midY = p.height / 2;
    int left = 0, right = p.width, top = 0, bottom = p.height;
    while (left < p.width && p.at(left, midY) == border) ++left;
    while (right > 0 && p.at(right - 1, midY) == border) --right;
    while (top < p.height && p.at(midX, top) == border) ++top;
    while (bottom > 0 && p.at(midX, bottom - 1) == border) --bottom;
    const media::text_mode::Rect got{left, top, right - left, bottom - top};
    std::printf("%dx%d %d,%d %dx%d\n", p.width, p.height, got.x, got.y, got.width, got.height);
    if (got == want) return true;
    std::fprintf(stderr, "x11_window_tool: the rule puts the picture at %d,%d %dx%d\n", want.x, want.y, want.width,
                 want.height);
    return false;
}

// Windows come and go while they are looked at; a request about one that has gone just fails.
int ignoreErrors(Display*, XErrorEvent*) { return 0; }

int usage() {
    std::fprintf(stderr, "usage: x11_window_tool find|shot|text|cell|pixel|colours|placed|close|wait-colour ...\n");
    return 2;
}

std::int64_t wallNanos() {
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "x11_window_tool: no display\n");
        return 1;
    }
    XSetErrorHandler(ignoreErrors);
    const std::string command = argv[1];
    const Window root = DefaultRootWindow(display);
    const auto window = [&]() -> Window { return argc > 2 ? std::strtoul(argv[2], nullptr, 0) : 0; };
    int status = 1;

    if (command == "find") {
        if (const auto found = findWindow(display, root)) {
            std::printf("%lu\n", *found);
            status = 0;
        }
    } else if (command == "wait-colour" && argc == 6) {
        const int x = std::atoi(argv[2]), y = std::atoi(argv[3]);
        const auto want = static_cast<std::uint32_t>(std::strtoul(argv[4], nullptr, 16));
        const std::int64_t deadline = wallNanos() + std::atoll(argv[5]) * 1'000'000;
        while (wallNanos() < deadline) {
            if (const auto found = findWindow(display, root)) {
                if (const auto p = grab(display, *found, x, y, 1, 1); p && p->at(0, 0) == want) {
                    std::printf("%lld\n", static_cast<long long>(wallNanos()));
                    status = 0;
                    break;
                }
            }
            const timespec pause{0, 1'000'000};
            nanosleep(&pause, nullptr);
        }
    } else if (command == "close" && argc == 3) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window();
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, window(), False, NoEventMask, &event);
        XSync(display, False);
        status = 0;
    } else if (argc >= 3) {
        const std::optional<Picture> p = grab(display, window());
        if (!p) {
            std::fprintf(stderr, "x11_window_tool: cannot read window %s\n", argv[2]);
        } else {
            const media::text_mode::Rect place = media::text_mode::pictureRect(p->width, p->height);
            const bool cursor = argc >= 5 && std::strcmp(argv[4], "cursor") == 0;
            const bool above = cursor && argc == 7 && std::strcmp(argv[5], "above") == 0;
            if (command == "shot" && (argc == 4 || (cursor && argc == 5) || above)) {
                std::vector<std::uint32_t> opaque(p->pixels);
                if (above) {
                    const int top = place.y + (std::atoi(argv[6]) - 1) * place.height / 25;
                    for (int y = std::max(top, 0); y < p->height; ++y) {
                        std::fill_n(opaque.begin() + static_cast<std::ptrdiff_t>(y) * p->width, p->width, 0u);
                    }
                }
                status = tools::writePng(argv[3], p->width, p->height, opaque) ? 0 : 1;
                if (status == 0 && cursor) {
                    std::string where = "none";
                    for (int row = 1; row <= 25 && where == "none"; ++row) {
                        for (int column = 1; column <= 80; ++column) {
                            if (readCell(*p, place, row, column).cursor) {
                                where = std::to_string(row) + " " + std::to_string(column);
                                break;
                            }
                        }
                    }
                    std::printf("%s\n", where.c_str());
                }
            } else if (command == "text" && argc == 3) {
                for (int row = 1; row <= 25; ++row) {
                    std::string line;
                    for (int column = 1; column <= 80; ++column) line += readCell(*p, place, row, column).ch;
                    line.erase(line.find_last_not_of(' ') + 1);
                    std::printf("%s\n", line.c_str());
                }
                status = 0;
            } else if (command == "cell" && argc == 5) {
                const CellReading r = readCell(*p, place, std::atoi(argv[3]), std::atoi(argv[4]));
                std::printf("%06X %06X %d\n", r.foreground, r.background, r.cursor ? 1 : 0);
                status = 0;
            } else if (command == "placed" && argc == 3) {
                status = readPlacement(*p, place) ? 0 : 1;
            } else if (command == "colours" && argc == 3) {
                // Any window, a terminal's say: its pixels in a colour (not a grey), and its
                // dark ones (text on a light background).
                long coloured = 0, dark = 0;
                for (const std::uint32_t v : p->pixels) {
                    const int r = static_cast<int>(v >> 16 & 0xFF), g = static_cast<int>(v >> 8 & 0xFF),
                              b = static_cast<int>(v & 0xFF);
                    if (std::max({r, g, b}) - std::min({r, g, b}) > 24) ++coloured;
                    if (r + g + b < 3 * 128) ++dark;
                }
                std::printf("%ld %ld\n", coloured, dark);
                status = 0;
            } else if (command == "pixel" && argc == 5) {
                const int x = std::atoi(argv[3]), y = std::atoi(argv[4]);
                if (x >= 0 && y >= 0 && x < p->width && y < p->height) {
                    std::printf("%06X\n", p->at(x, y));
                    status = 0;
                }
            } else {
                status = usage();
            }
        }
    } else {
        status = usage();
    }
    XCloseDisplay(display);
    return status;
}
