// Turns a Linux console font (PSF1 or PSF2, 8x16, already unzipped) into the C++ source of
// the text mode's glyph table, each glyph placed at its code page 437 position through the
// font's Unicode table. Run at build time, so that no font file is read when the game runs.
//
// Code points the font lacks, and those it draws with a stand-in (double box lines as single
// ones, triangles as arrows), are drawn by rule in the text mode's shapes; so are the block
// elements, which are geometry. With CODE_PAGE.png it also draws all 256 into that picture.
//
// usage: font_table_gen FONT.psf OUTPUT.cpp [CODE_PAGE.png]

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#ifdef QUOBB_CODE_PAGE_PNG
#include "png_writer.h"
#endif

namespace {

using Glyph = std::array<std::uint8_t, 16>;

// The Unicode character that each code page 437 position shows; 0 has none.
constexpr std::array<char32_t, 256> codePage437{
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 28
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 38
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 48
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 58
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 68
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  // 78
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

struct Font {
    std::vector<Glyph> glyphs;
    std::map<char32_t, std::size_t> byCharacter;  // the first glyph that shows a character
};

std::uint32_t little32(const std::vector<std::uint8_t>& d, std::size_t at) {
    return static_cast<std::uint32_t>(d[at] | d[at + 1] << 8 | d[at + 2] << 16 | d[at + 3] << 24);
}

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "font_table_gen: %s\n", why.c_str());
    std::exit(1);
}

void readGlyphs(Font& font, const std::vector<std::uint8_t>& d, std::size_t at, std::size_t count, std::size_t size) {
    if (size != 16) fail("the font is not 8x16");
    if (d.size() < at + count * size) fail("the font file is cut short");
    for (std::size_t g = 0; g < count; ++g) {
        Glyph glyph{};
        for (std::size_t y = 0; y < 16; ++y) glyph[y] = d[at + g * size + y];
        font.glyphs.push_back(glyph);
    }
}

// PSF1: 16-bit entries per glyph ending in FFFF; FFFE starts sequences, which are skipped.
void readTable1(Font& font, const std::vector<std::uint8_t>& d, std::size_t at) {
    std::size_t glyph = 0;
    bool inSequence = false;
    for (; at + 1 < d.size() && glyph < font.glyphs.size(); at += 2) {
        const char32_t v = static_cast<char32_t>(d[at] | d[at + 1] << 8);
        if (v == 0xFFFF) {
            ++glyph;
            inSequence = false;
        } else if (v == 0xFFFE) {
            inSequence = true;
        } else if (!inSequence) {
            font.byCharacter.emplace(v, glyph);
        }
    }
}

// PSF2: UTF-8 characters per glyph ending in FF; FE starts sequences, which are skipped.
void readTable2(Font& font, const std::vector<std::uint8_t>& d, std::size_t at) {
    std::size_t glyph = 0;
    bool inSequence = false;
    while (at < d.size() && glyph < font.glyphs.size()) {
        const std::uint8_t b = d[at];
        if (b == 0xFF) {
            ++glyph;
            inSequence = false;
            ++at;
            continue;
        }
        if (b == 0xFE) {
            inSequence = true;
            ++at;
            continue;
        }
        const int length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t v = length == 1 ? b : b & (0x7F >> length);
        for (int i = 1; i < length && at + static_cast<std::size_t>(i) < d.size(); ++i) {
            v = v << 6 | (d[at + static_cast<std::size_t>(i)] & 0x3F);
        }
        at += static_cast<std::size_t>(length);
        if (!inSequence) font.byCharacter.emplace(v, glyph);
    }
}

Font readFont(const std::vector<std::uint8_t>& d) {
    Font font;
    if (d.size() >= 4 && d[0] == 0x36 && d[1] == 0x04) {
        const std::size_t count = (d[2] & 1) ? 512 : 256;
        readGlyphs(font, d, 4, count, d[3]);
        if (d[2] & 2) readTable1(font, d, 4 + count * d[3]);
    } else if (d.size() >= 32 && little32(d, 0) == 0x864AB572) {
        const std::size_t header = little32(d, 8), flags = little32(d, 12), count = little32(d, 16);
        const std::size_t size = little32(d, 20), height = little32(d, 24), width = little32(d, 28);
        if (width != 8 || height != 16) fail("the font is not 8x16");
        readGlyphs(font, d, header, count, size);
        if (flags & 1) readTable2(font, d, header + count * size);
    } else {
        fail("not a PSF font");
    }
    return font;
}

// --- what the text mode has and the font lacks, drawn by rule ---

// The block elements are geometry, drawn as the text mode has them: the shades in their
// phase, the upper half seven lines and the lower half nine, so that the two make a whole.
bool drawBlock(std::size_t code, Glyph& glyph) {
    for (std::size_t y = 0; y < 16; ++y) {
        const bool even = y % 2 == 0;
        switch (code) {
            case 0xB0: glyph[y] = even ? 0x11 : 0x44; break;    // light shade
            case 0xB1: glyph[y] = even ? 0x55 : 0xAA; break;    // medium shade
            case 0xB2: glyph[y] = even ? 0xDD : 0x77; break;    // dark shade
            case 0xDB: glyph[y] = 0xFF; break;                  // full block
            case 0xDC: glyph[y] = y >= 7 ? 0xFF : 0x00; break;  // lower half
            case 0xDD: glyph[y] = 0xF0; break;                  // left half
            case 0xDE: glyph[y] = 0x0F; break;                  // right half
            case 0xDF: glyph[y] = y < 7 ? 0xFF : 0x00; break;   // upper half
            default: return false;
        }
    }
    return true;
}

// The box-drawing characters with a double line, by their four arms. Single lines lie on
// scan line 7 and across columns 3 and 4; a double line is two lines two pixels apart at
// the single one's place: scan lines 5 and 7, columns 2-3 and 5-6. Where lines meet, each
// stops at the first line it reaches on its own side, goes through where the opposite arm
// goes on, and turns the corner at the far line where nothing goes on.
enum class Line { None, Single, Double };

struct Arms {
    Line up, down, left, right;
};

bool boxArms(std::size_t code, Arms& arms) {
    constexpr Line n = Line::None, s = Line::Single, d = Line::Double;
    struct Entry {
        std::size_t code;
        Arms arms;  // up, down, left, right
    };
    constexpr Entry table[] = {
        {0xB5, {s, s, d, n}}, {0xB6, {d, d, s, n}}, {0xB7, {n, d, s, n}}, {0xB8, {n, s, d, n}}, {0xB9, {d, d, d, n}},
        {0xBA, {d, d, n, n}}, {0xBB, {n, d, d, n}}, {0xBC, {d, n, d, n}}, {0xBD, {d, n, s, n}}, {0xBE, {s, n, d, n}},
        {0xC6, {s, s, n, d}}, {0xC7, {d, d, n, s}}, {0xC8, {d, n, n, d}}, {0xC9, {n, d, n, d}}, {0xCA, {d, n, d, d}},
        {0xCB, {n, d, d, d}}, {0xCC, {d, d, n, d}}, {0xCD, {n, n, d, d}}, {0xCE, {d, d, d, d}}, {0xCF, {s, n, d, d}},
        {0xD0, {d, n, s, s}}, {0xD1, {n, s, d, d}}, {0xD2, {n, d, s, s}}, {0xD3, {d, n, n, s}}, {0xD4, {s, n, n, d}},
        {0xD5, {n, s, n, d}}, {0xD6, {n, d, n, s}}, {0xD7, {d, d, s, s}}, {0xD8, {s, s, d, d}},
    };
    for (const Entry& e : table) {
        if (e.code == code) {
            arms = e.arms;
            return true;
        }
    }
    return false;
}

// How far a line of one arm reaches toward the other side of the cell, as the pixel it
// ends on (counted from the arm's own edge): `facing` is the crossing arm on the side the
// line faces (both sides for a single line: `facing` and `other` are then the two), `other`
// the crossing arm on its other side, `opposite` whether the arm goes on beyond the centre.
// `nearDouble`, `farDouble` and `single` are where the crossing lines end: the near line of
// a double, the far line of a double, a single line.
struct Reach {
    int nearDouble, farDouble, single, through;
};

int reach(bool singleLine, Line facing, Line other, bool opposite, const Reach& r) {
    const auto corner = [&](Line at) { return at == Line::Double ? r.farDouble : r.single; };
    if (singleLine) {
        if (opposite) return r.through;
        if (facing != Line::None && other != Line::None) return facing == Line::Double ? r.nearDouble : r.single;
        return corner(facing != Line::None ? facing : other);
    }
    if (facing == Line::Double) return r.nearDouble;
    if (facing == Line::Single) return r.single;
    if (opposite) return r.through;
    return corner(other);
}

void drawBox(const Arms& a, Glyph& glyph) {
    const auto set = [&](int x, int y) { glyph[static_cast<std::size_t>(y)] |= static_cast<std::uint8_t>(0x80 >> x); };
    // Horizontal arms: from the left edge to column `end`, or from column `start` to the right.
    const auto horizontal = [&](Line arm, bool left) {
        if (arm == Line::None) return;
        const Reach r = left ? Reach{3, 6, 4, 7} : Reach{5, 2, 3, 0};
        const bool opposite = (left ? a.right : a.left) != Line::None;
        struct Row {
            int y;
            Line facing, other;
        };
        const bool single = arm == Line::Single;
        const Row rows[2] = {single ? Row{7, a.up, a.down} : Row{5, a.up, a.down}, Row{7, a.down, a.up}};
        for (int i = 0; i < (single ? 1 : 2); ++i) {
            const int to = reach(single, rows[i].facing, rows[i].other, opposite, r);
            for (int x = left ? 0 : to; x <= (left ? to : 7); ++x) set(x, rows[i].y);
        }
    };
    // Vertical arms: from the top to scan line `end`, or from scan line `start` to the bottom.
    const auto vertical = [&](Line arm, bool up) {
        if (arm == Line::None) return;
        const Reach r = up ? Reach{5, 7, 7, 15} : Reach{7, 5, 7, 0};
        const bool opposite = (up ? a.down : a.up) != Line::None;
        struct Column {
            int x;  // the line's left pixel; lines are two wide
            Line facing, other;
        };
        const bool single = arm == Line::Single;
        const Column columns[2] = {single ? Column{3, a.left, a.right} : Column{2, a.left, a.right},
                                   Column{5, a.right, a.left}};
        for (int i = 0; i < (single ? 1 : 2); ++i) {
            const int to = reach(single, columns[i].facing, columns[i].other, opposite, r);
            for (int y = up ? 0 : to; y <= (up ? to : 15); ++y) {
                set(columns[i].x, y);
                set(columns[i].x + 1, y);
            }
        }
    };
    horizontal(a.left, true);
    horizontal(a.right, false);
    vertical(a.up, true);
    vertical(a.down, false);
}

// The four triangles, which this font draws as arrows: pointing right and left, 11 lines
// tall, widest at line 6; pointing up and down, 7 lines tall and 7 wide at the base.
bool drawTriangle(std::size_t code, Glyph& glyph) {
    if (code != 0x10 && code != 0x11 && code != 0x1E && code != 0x1F) return false;
    glyph = {};
    for (int y = 0; y < 16; ++y) {
        unsigned bits = 0;
        if (code == 0x10 || code == 0x11) {
            const int width = y >= 1 && y <= 11 ? 7 - std::abs(y - 6) : 0;
            const unsigned run = (1u << width) - 1;
            bits = code == 0x10 ? run << (8 - width) : run << 1;  // from column 0, or to column 6
        } else {
            const int line = code == 0x1E ? y - 4 : 10 - y;  // 0 at the apex
            if (line >= 0 && line <= 6) {
                const int half = (line + 1) / 2;
                for (int x = 3 - half; x <= 3 + half; ++x) bits |= 0x80u >> x;
            }
        }
        glyph[static_cast<std::size_t>(y)] = static_cast<std::uint8_t>(bits);
    }
    return true;
}

// Pictures of the control characters the font lacks, at the text mode's shapes, one row of
// eight pixels a string; the rows given start at `top`.
struct Drawing {
    std::size_t code;
    int top;
    const char* rows[12];
};

constexpr Drawing drawings[] = {
    {0x01,
     2,
     {".######.", "#......#", "#.#..#.#", "#......#", "#......#", "#.####.#", "#..##..#", "#......#", "#......#",
      ".######."}},
    {0x03, 4, {".##.##..", "#######.", "#######.", "#######.", "#######.", ".#####..", "..###...", "...#...."}},
    {0x05,
     3,
     {"...##...", "..####..", "..####..", "###..###", "###..###", "###..###", "...##...", "...##...", "..####.."}},
    {0x06,
     3,
     {"...##...", "..####..", ".######.", "########", "########", ".######.", "...##...", "...##...", "..####.."}},
    {0x09, 5, {"..####..", ".##..##.", ".#....#.", ".#....#.", ".##..##.", "..####.."}},
    {0x0B,
     2,
     {"...####.", "....###.", "...##.#.", "..##..#.", ".####...", "##..##..", "##..##..", "##..##..", "##..##..",
      ".####..."}},
    {0x0C,
     2,
     {"..####..", ".##..##.", ".##..##.", ".##..##.", ".##..##.", "..####..", "...##...", ".######.", "...##...",
      "...##..."}},
    {0x0D,
     2,
     {"..######", "..##..##", "..######", "..##....", "..##....", "..##....", "..##....", ".###....", "####....",
      "###....."}},
    {0x0E,
     2,
     {".#######", ".##...##", ".#######", ".##...##", ".##...##", ".##...##", ".##...##", ".##..###", "###..###",
      "###..##.", "##......"}},
    {0x0F,
     3,
     {"...##...", "...##...", "##.##.##", "..####..", "###..###", "..####..", "##.##.##", "...##...", "...##..."}},
    {0x16, 8, {"#######.", "#######.", "#######.", "#######."}},
    {0x1C, 5, {"##......", "##......", "##......", "#######."}},
    {0x7F, 4, {"...#....", "..###...", ".##.##..", "##...##.", "##...##.", "##...##.", "#######."}},
};

bool draw(std::size_t code, Glyph& glyph) {
    for (const Drawing& d : drawings) {
        if (d.code != code) continue;
        glyph = {};
        for (int i = 0; i < 12 && d.rows[i] != nullptr; ++i) {
            std::uint8_t bits = 0;
            for (int x = 0; x < 8; ++x) {
                if (d.rows[i][x] == '#') bits = static_cast<std::uint8_t>(bits | 0x80 >> x);
            }
            glyph[static_cast<std::size_t>(d.top + i)] = bits;
        }
        return true;
    }
    return false;
}

// Control pictures made from others: the inverse of the bullet and of the circle, the face
// filled in, the up-down arrows from the font's own arrows (and with a base line), the
// left-right arrow from the font's left and right ones.
bool derive(std::size_t code, const std::array<Glyph, 256>& table, Glyph& glyph) {
    switch (code) {
        case 0x02: {  // the face filled: inside its outline, ink and paper change places
            glyph = table[0x01];
            for (std::size_t y = 0; y < 16; ++y) {
                if ((glyph[y] & 0x81) == 0x81) glyph[y] = static_cast<std::uint8_t>(~glyph[y] | 0x81);
            }
            return true;
        }
        case 0x08:
        case 0x0A: {
            const Glyph& from = table[code == 0x08 ? 0x07 : 0x09];
            for (std::size_t y = 0; y < 16; ++y) glyph[y] = static_cast<std::uint8_t>(~from[y]);
            return true;
        }
        case 0x12:
        case 0x17: {
            // The up arrow's head and shaft down to line 7, the down arrow's head raised by one.
            const Glyph& up = table[0x18];
            const Glyph& down = table[0x19];
            glyph = {};
            for (std::size_t y = 0; y < 8; ++y) glyph[y] = up[y];
            for (std::size_t y = 8; y < 15; ++y) glyph[y] = down[y + 1];
            if (code == 0x17) glyph[11] = 0x7E;
            return true;
        }
        case 0x1D: {
            for (std::size_t y = 0; y < 16; ++y) glyph[y] = static_cast<std::uint8_t>(table[0x1A][y] | table[0x1B][y]);
            return true;
        }
        default: return false;
    }
}

// Where the font's glyph for a code point is a stand-in for another shape (double lines
// drawn single, triangles drawn as arrows), the rule's shape is the text mode's.
bool drawnByRule(std::size_t code, Glyph& glyph) {
    Arms arms{};
    if (boxArms(code, arms)) {
        glyph = {};
        drawBox(arms, glyph);
        return true;
    }
    return drawBlock(code, glyph) || drawTriangle(code, glyph);
}

// Every code point but 00, 20 and FF must have ink, and no two the same shape: a shape the
// font lacks and no rule draws, or a stand-in, is an error here rather than a blank later.
void check(const std::array<Glyph, 256>& table) {
    std::map<Glyph, std::size_t> seen;
    for (std::size_t code = 0; code < 256; ++code) {
        const bool blank = code == 0x00 || code == 0x20 || code == 0xFF;
        const Glyph& g = table[code];
        const bool empty = g == Glyph{};
        char what[96];
        if (blank != empty) {
            std::snprintf(what, sizeof what, "code point %02zX is %s", code, empty ? "blank" : "not blank");
            fail(what);
        }
        if (empty) continue;
        if (const auto [at, added] = seen.emplace(g, code); !added) {
            std::snprintf(what, sizeof what, "code points %02zX and %02zX have the same shape", at->second, code);
            fail(what);
        }
    }
}

#ifdef QUOBB_CODE_PAGE_PNG
// All 256 in a 16 by 16 grid as the text mode draws them (nine columns, the line characters
// carried into the ninth), twice the size, light grey on black, each row and column
// labelled with its hexadecimal digit in yellow.
void writeCodePage(const std::array<Glyph, 256>& table, const char* path) {
    constexpr int scale = 2, cellW = 9, cellH = 16, pad = 4;
    constexpr int pitchW = cellW + pad, pitchH = cellH + pad;
    constexpr int width = 17 * pitchW * scale, height = 17 * pitchH * scale;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width * height), 0xFF000000u);
    const auto put = [&](std::size_t code, int cx, int cy, std::uint32_t ink, std::uint32_t paper) {
        const Glyph& g = table[code];
        for (int y = 0; y < cellH; ++y) {
            for (int x = 0; x < cellW; ++x) {
                const unsigned bits = g[static_cast<std::size_t>(y)];
                const bool lit = x < 8 ? (bits & (0x80u >> x)) != 0 : code >= 0xC0 && code <= 0xDF && (bits & 1u) != 0;
                for (int dy = 0; dy < scale; ++dy) {
                    for (int dx = 0; dx < scale; ++dx) {
                        const int px = (cx * pitchW + pad / 2 + x) * scale + dx,
                                  py = (cy * pitchH + pad / 2 + y) * scale + dy;
                        pixels[static_cast<std::size_t>(py * width + px)] = lit ? ink : paper;
                    }
                }
            }
        }
    };
    const char* digits = "0123456789ABCDEF";
    for (int i = 0; i < 16; ++i) {
        put(static_cast<unsigned char>(digits[i]), i + 1, 0, 0xFFFFFF55u, 0xFF000000u);
        put(static_cast<unsigned char>(digits[i]), 0, i + 1, 0xFFFFFF55u, 0xFF000000u);
    }
    for (std::size_t code = 0; code < 256; ++code) {
        put(code, static_cast<int>(code % 16) + 1, static_cast<int>(code / 16) + 1, 0xFFAAAAAAu, 0xFF0000AAu);
    }
    if (!tools::writePng(path, width, height, pixels)) fail(std::string("cannot write ") + path);
}
#endif

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) fail("usage: font_table_gen FONT.psf OUTPUT.cpp [CODE_PAGE.png]");
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) fail(std::string("cannot read ") + argv[1]);
    const std::vector<std::uint8_t> data{std::istreambuf_iterator<char>(in), {}};
    const Font font = readFont(data);

    std::array<Glyph, 256> table{};
    std::array<bool, 256> done{};
    int fromFont = 0, byRule = 0;
    for (std::size_t code = 0; code < 256; ++code) {
        const char32_t c = codePage437[code];
        if (font.byCharacter.empty()) {
            // Without a Unicode table the font is taken to be in code page order: its own shapes.
            if (code < font.glyphs.size()) table[code] = font.glyphs[code];
            done[code] = true;
            ++fromFont;
        } else if (drawnByRule(code, table[code]) || draw(code, table[code])) {
            done[code] = true;
            ++byRule;
        } else if (const auto found = font.byCharacter.find(c); c != 0 && found != font.byCharacter.end()) {
            table[code] = font.glyphs[found->second];
            done[code] = true;
            ++fromFont;
        }
    }
    for (std::size_t code = 0; code < 256; ++code) {
        if (!done[code] && derive(code, table, table[code])) {
            done[code] = true;
            ++byRule;
        }
    }
    check(table);

    std::string out =
        "// Generated at build time by tools/font_table_gen.cpp from the console font\n"
        "// " +
        std::string(argv[1]) +
        "; do not edit.\n\n"
        "#include \"media/text_mode/font.h\"\n\n"
        "namespace media::text_mode {\n\n"
        "const std::array<Glyph, 256> glyphTable{{\n";
    for (std::size_t code = 0; code < 256; ++code) {
        out += "    {{";
        for (std::size_t y = 0; y < 16; ++y) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02X%s", table[code][y], y < 15 ? ", " : "");
            out += hex;
        }
        char comment[16];
        std::snprintf(comment, sizeof comment, "}},  // %02zX\n", code);
        out += comment;
    }
    out += "}};\n\n}  // namespace media::text_mode\n";

    std::ofstream file(argv[2], std::ios::binary);
    file << out;
    if (!file) fail(std::string("cannot write ") + argv[2]);
    if (argc == 4) {
#ifdef QUOBB_CODE_PAGE_PNG
        writeCodePage(table, argv[3]);
#else
        fail("built without the PNG writer");
#endif
    }
    std::printf("font_table_gen: %d glyphs from the font, %d drawn by rule\n", fromFont, byRule);
    return 0;
}
