// Turns a Linux console font (PSF1 or PSF2, 8x16, already unzipped) into the C++ source of
// the text mode's glyph table, each glyph placed at its code page 437 position through the
// font's Unicode table. Run at build time, so that no font file is read when the game runs.
//
// usage: font_table_gen FONT.psf OUTPUT.cpp

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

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

void readGlyphs(Font& font, const std::vector<std::uint8_t>& d, std::size_t at, std::size_t count,
                std::size_t size) {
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

// Block elements drawn from their definition where a font lacks them: they are geometry.
bool synthesise(char32_t c, Glyph& glyph) {
    for (std::size_t y = 0; y < 16; ++y) {
        switch (c) {
            case 0x2591: glyph[y] = y % 2 ? 0x22 : 0x88; break;  // light shade
            case 0x2592: glyph[y] = y % 2 ? 0x55 : 0xAA; break;  // medium shade
            case 0x2593: glyph[y] = y % 2 ? 0xDD : 0x77; break;  // dark shade
            case 0x2588: glyph[y] = 0xFF; break;                 // full block
            case 0x2584: glyph[y] = y >= 8 ? 0xFF : 0x00; break; // lower half
            case 0x2580: glyph[y] = y < 8 ? 0xFF : 0x00; break;  // upper half
            case 0x258C: glyph[y] = 0xF0; break;                 // left half
            case 0x2590: glyph[y] = 0x0F; break;                 // right half
            default: return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) fail("usage: font_table_gen FONT.psf OUTPUT.cpp");
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) fail(std::string("cannot read ") + argv[1]);
    const std::vector<std::uint8_t> data{std::istreambuf_iterator<char>(in), {}};
    const Font font = readFont(data);

    std::string out =
        "// Generated at build time by tools/font_table_gen.cpp from the console font\n"
        "// " + std::string(argv[1]) + "; do not edit.\n\n"
        "#include \"platform/text_mode/font.h\"\n\n"
        "namespace platform::text_mode {\n\n"
        "const std::array<Glyph, 256> glyphTable{{\n";
    int placed = 0, missing = 0;
    for (std::size_t code = 0; code < 256; ++code) {
        Glyph glyph{};
        const char32_t c = codePage437[code];
        if (font.byCharacter.empty()) {
            // Without a Unicode table the font is taken to be in code page order.
            if (code < font.glyphs.size()) glyph = font.glyphs[code];
            ++placed;
        } else if (const auto found = font.byCharacter.find(c); c != 0 && found != font.byCharacter.end()) {
            glyph = font.glyphs[found->second];
            ++placed;
        } else if (!synthesise(c, glyph) && c != 0) {
            ++missing;  // left blank
        }
        out += "    {{";
        for (std::size_t y = 0; y < 16; ++y) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02X%s", glyph[y], y < 15 ? ", " : "");
            out += hex;
        }
        char comment[16];
        std::snprintf(comment, sizeof comment, "}},  // %02zX\n", code);
        out += comment;
    }
    out += "}};\n\n}  // namespace platform::text_mode\n";

    std::ofstream file(argv[2], std::ios::binary);
    file << out;
    if (!file) fail(std::string("cannot write ") + argv[2]);
    std::printf("font_table_gen: %d glyphs from the font, %d blank\n", placed, missing);
    return 0;
}
