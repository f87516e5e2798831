#include "probe_rig.h"

#include "headless.h"
#include "game/presentation/presentation.h"

namespace testing_support {

using console::Key;
using console::KeyCode;

void ProbeFrontEnd::type(std::string_view keys) {
    const std::vector<Key> more = keysOf(keys);
    keys_.insert(keys_.end(), more.begin(), more.end());
}

void ProbeFrontEnd::show(const console::Screen& screen) {
    // A prompt is up once the cursor turns on: that show comes from the read's start.
    const bool promptUp = screen.cursorVisible() && !cursorWasVisible_;
    cursorWasVisible_ = screen.cursorVisible();
    if (promptUp) {
        const auto frame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
        if (frame < deepestPrompt_) deepestPrompt_ = frame;
    }
    if (keepFrames) frames_.push_back({screen, clock_.now(), clearings_.size()});
    if (onShow) onShow(screen);
}

std::optional<Key> ProbeFrontEnd::takeKey() {
    if (atLineStart_ && onLineStart) onLineStart();
    if (next_ >= keys_.size()) return Key{KeyCode::EndOfInput};
    const Key key = keys_[next_++];
    atLineStart_ = key.code == KeyCode::Enter;
    return key;
}

void ProbeFrontEnd::rowLeft(std::string_view row) {
    ++lineEnds_;
    if (keepRows) rows_.push_back({std::string(row), clock_.now()});
}

void ProbeFrontEnd::clearing(const console::Screen& screen) { clearings_.push_back({screen, clock_.now()}); }

void ProbeFrontEnd::finish(const console::Screen&) {
    finished_ = true;
    finishedAt_ = clock_.now();
}

Rig::Rig() { sound.setOutput(&recorder); }

void Rig::runTitle() {
    game::presentation::runTitle(console, letters);
    console.settle();
}

std::vector<std::pair<console::SoundEntry, console::Nanos>> Rig::appended(std::size_t from) const {
    std::vector<std::pair<console::SoundEntry, console::Nanos>> out;
    for (std::size_t i = from; i < sounds.size(); ++i) out.emplace_back(sounds[i].entry, sounds[i].at);
    return out;
}

std::vector<std::string> screenRows(const console::Screen& screen) {
    std::vector<std::string> out;
    for (int row = 1; row <= console::screenRows; ++row) out.push_back(trimmedRow(screen, row));
    return out;
}

}  // namespace testing_support
