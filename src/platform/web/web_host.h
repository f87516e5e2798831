#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/front_end.h"
#include "console/transcript.h"

namespace platform::web {

// The page as the console's screen and keyboard: the screen goes to the canvas and to the
// page's text, the transcript's lines to the screen reader's live region, and a wait for a
// key suspends the game until the page's key handler has one.
class WebHost final : public console::FrontEnd, public console::TranscriptReader {
public:
    void show(const console::Screen& screen) override;
    console::Key waitKey() override;
    void finish(const console::Screen& screen) override;

    void text(std::string_view text) override;

private:
    std::string line_;
    std::uint64_t shownVersion_ = UINT64_MAX;
    std::array<std::uint8_t, console::screenRows * console::screenColumns * 3> cells_{};
};

}  // namespace platform::web
