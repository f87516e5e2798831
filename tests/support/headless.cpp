#include "headless.h"

#include "game/loop/game.h"

namespace testing_support {

using console::Key;
using console::KeyCode;

std::vector<Key> keysOf(std::string_view keys) {
    std::vector<Key> out;
    for (char c : keys) {
        switch (c) {
            case '\n': out.push_back({KeyCode::Enter}); break;
            case '\b': out.push_back({KeyCode::Backspace}); break;
            case '\x1b': out.push_back({KeyCode::Escape}); break;
            case '\x01': out.push_back({KeyCode::Left}); break;
            default: out.push_back({KeyCode::Character, static_cast<unsigned char>(c)}); break;
        }
    }
    return out;
}

void ScriptedFrontEnd::type(std::string_view keys) {
    const std::vector<Key> more = keysOf(keys);
    keys_.insert(keys_.end(), more.begin(), more.end());
}

std::optional<Key> ScriptedFrontEnd::takeKey() {
    cursorVisibleAtKey_ = screen_ != nullptr && screen_->cursorVisible();
    if (next_ >= keys_.size()) return Key{KeyCode::EndOfInput};
    return keys_[next_++];
}

void ScriptedFrontEnd::watch(console::Console& console) {
    screen_ = &console.screen();
    console.transcript().setReader(this);
}

void ScriptedFrontEnd::finish(const console::Screen&) { finished_ = true; }

std::string trimmedRow(const console::Screen& screen, int row) {
    std::string text(screen.rowText(row));
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

}  // namespace testing_support
