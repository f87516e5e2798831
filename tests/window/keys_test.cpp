#include <gtest/gtest.h>

#include <cstring>

#include "front_ends/window/keys.h"

namespace {

using front_ends::window::EventMeaning;
using front_ends::window::meaningOf;
using Action = EventMeaning::Action;
using console::Key;
using console::KeyCode;

SDL_Event keyDown(SDL_Keycode sym, Uint16 mod = KMOD_NONE, bool repeat = false) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    e.key.repeat = repeat ? 1 : 0;
    return e;
}

SDL_Event text(const char* typed) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::strncpy(e.text.text, typed, sizeof e.text.text - 1);
    return e;
}

}  // namespace

TEST(WindowKeys, EventsBecomeTheTerminalsKeysAndNothingElse) {
    struct Case {
        const char* name;
        SDL_Event event;
        Action action;
        std::vector<Key> keys;
    };
    const Case cases[] = {
        {"a letter", text("N"), Action::Keys, {{KeyCode::Character, 'N'}}},
        {"lower case stays", text("n"), Action::Keys, {{KeyCode::Character, 'n'}}},
        {"space and tilde", text(" ~"), Action::Keys, {{KeyCode::Character, ' '}, {KeyCode::Character, '~'}}},
        {"a character outside 32-126", text("\xC3\xA9"), Action::None, {}},
        {"mixed text keeps the printable",
         text("A\xC3\xA9"
              "B"),
         Action::Keys,
         {{KeyCode::Character, 'A'}, {KeyCode::Character, 'B'}}},
        {"Enter", keyDown(SDLK_RETURN), Action::Keys, {{KeyCode::Enter}}},
        {"keypad Enter", keyDown(SDLK_KP_ENTER), Action::Keys, {{KeyCode::Enter}}},
        {"Backspace", keyDown(SDLK_BACKSPACE), Action::Keys, {{KeyCode::Backspace}}},
        {"Left", keyDown(SDLK_LEFT), Action::Keys, {{KeyCode::Left}}},
        {"Escape", keyDown(SDLK_ESCAPE), Action::Keys, {{KeyCode::Escape}}},
        {"held Backspace repeats", keyDown(SDLK_BACKSPACE, KMOD_NONE, true), Action::Keys, {{KeyCode::Backspace}}},
        {"a letter's key-down: the text event brings it", keyDown(SDLK_a), Action::None, {}},
        {"Right", keyDown(SDLK_RIGHT), Action::None, {}},
        {"Up", keyDown(SDLK_UP), Action::None, {}},
        {"Delete", keyDown(SDLK_DELETE), Action::None, {}},
        {"F1", keyDown(SDLK_F1), Action::None, {}},
        {"Tab", keyDown(SDLK_TAB), Action::None, {}},
        {"Ctrl+Enter", keyDown(SDLK_RETURN, KMOD_LCTRL), Action::None, {}},
        {"F11", keyDown(SDLK_F11), Action::ToggleFullscreen, {}},
        {"Alt+Enter", keyDown(SDLK_RETURN, KMOD_LALT), Action::ToggleFullscreen, {}},
        {"Alt+Enter held: once", keyDown(SDLK_RETURN, KMOD_RALT, true), Action::None, {}},
        {"Ctrl+Q", keyDown(SDLK_q, KMOD_LCTRL), Action::Close, {}},
        {"Ctrl+C", keyDown(SDLK_c, KMOD_RCTRL), Action::Interrupt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EventMeaning m = meaningOf(c.event);
        EXPECT_EQ(m.action, c.action);
        EXPECT_EQ(m.keys, c.keys);
    }
}

TEST(WindowKeys, TheWindowManagersCloseEndsTheProgram) {
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    EXPECT_EQ(meaningOf(close).action, Action::Close);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    EXPECT_EQ(meaningOf(quit).action, Action::Close);
    SDL_Event focus{};
    focus.type = SDL_WINDOWEVENT;
    focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    EXPECT_EQ(meaningOf(focus).action, Action::None) << "losing focus pauses nothing";
}
