#include "front_ends/window/keys.h"

namespace front_ends::window {

namespace {

using Action = EventMeaning::Action;
using console::Key;
using console::KeyCode;

EventMeaning keys(std::vector<Key> k) { return {Action::Keys, std::move(k)}; }

EventMeaning ofKeyDown(const SDL_KeyboardEvent& e) {
    const SDL_Keycode sym = e.keysym.sym;
    const Uint16 mod = e.keysym.mod;
    const bool ctrl = (mod & KMOD_CTRL) != 0, alt = (mod & KMOD_ALT) != 0;
    const bool enter = sym == SDLK_RETURN || sym == SDLK_KP_ENTER;
    if (sym == SDLK_F11 || (alt && enter)) return {e.repeat ? Action::None : Action::ToggleFullscreen, {}};
    if (ctrl && sym == SDLK_q) return {Action::Close, {}};
    if (ctrl && sym == SDLK_c) return {Action::Interrupt, {}};
    if (ctrl || alt) return {};
    if (enter) return keys({{KeyCode::Enter}});
    switch (sym) {
        case SDLK_BACKSPACE: return keys({{KeyCode::Backspace}});
        case SDLK_LEFT: return keys({{KeyCode::Left}});
        case SDLK_ESCAPE: return keys({{KeyCode::Escape}});
        default: return {};  // characters come as text events
    }
}

EventMeaning ofText(const char* text) {
    std::vector<Key> out;
    // Bytes outside 32 to 126 belong to characters the game cannot show: left out whole.
    for (const char* p = text; *p != '\0'; ++p) {
        const auto byte = static_cast<unsigned char>(*p);
        if (byte >= 32 && byte <= 126) out.push_back({KeyCode::Character, byte});
    }
    if (out.empty()) return {};
    return keys(std::move(out));
}

}  // namespace

EventMeaning meaningOf(const SDL_Event& event) {
    switch (event.type) {
        case SDL_KEYDOWN: return ofKeyDown(event.key);
        case SDL_TEXTINPUT: return ofText(event.text.text);
        case SDL_QUIT: return {Action::Close, {}};
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) return {Action::Close, {}};
            return {};
        default: return {};
    }
}

}  // namespace front_ends::window
