// Writes the CSS custom properties of the colours the page shows before its module has
// drawn anything: the title's border, background and text, in the text mode's palette. Run at
// build time, so that the page's style sheet follows the title's own code.
//
// usage: page_colours_gen OUTPUT.css

#include <cstdio>
#include <fstream>

#include "game/presentation/presentation.h"
#include "media/text_mode/palette.h"

namespace {

void property(std::ofstream& out, const char* name, int colour) {
    char rgb[8];
    std::snprintf(rgb, sizeof rgb, "#%06x", static_cast<unsigned>(media::text_mode::paletteRgb(colour)));
    out << "--" << name << ": " << rgb << "; ";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: page_colours_gen OUTPUT.css\n");
        return 2;
    }
    std::ofstream out(argv[1]);
    constexpr game::presentation::ScreenColours title = game::presentation::titleColours;
    property(out, "title-border", title.border);
    property(out, "title-background", title.background);
    property(out, "title-foreground", title.foreground);
    out << '\n';
    return out.good() ? 0 : 1;
}
