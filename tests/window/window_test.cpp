// The window front end on SDL's off-screen video driver: what it draws, read back pixel by
// pixel, and how it takes keys and the close.

#include <gtest/gtest.h>

#include <SDL.h>

#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "console/screen.h"
#include "console/console.h"
#include "console/sound_queue.h"
#include "headless.h"
#include "game/loop/game.h"
#include "media/text_mode/font.h"
#include "media/text_mode/pixel_painter.h"
#include "media/text_mode/scaling.h"
#include "system/real_clock.h"
#include "system/signals.h"
#include "system/waiter.h"
#include "front_ends/window/window_front_end.h"
#include "signal_mask_kept.h"

namespace {

using console::Key;
using console::KeyCode;
using console::Screen;
using console::WaitOn;
using front_ends::window::Capture;
using front_ends::window::WindowFrontEnd;
namespace text_mode = media::text_mode;

constexpr std::uint32_t lightGrey = 0xFFAAAAAA, blue = 0xFF0000AA, lightBlue = 0xFF5555FF, red = 0xFFAA0000;

console::Nanos steadyNow() { return sys::Waiter::now(); }

// Keeps the screen as it stands when the game first asks for a key, and ends the input.
class FirstPromptFrontEnd final : public console::FrontEnd {
public:
    void show(const Screen& screen) override { latest = screen; }
    WaitOn waitOn() const override { return {}; }
    std::optional<Key> takeKey() override {
        if (!asked) prompt = latest;
        asked = true;
        return Key{KeyCode::EndOfInput};
    }
    Screen latest, prompt;
    bool asked = false;
};

// The game's screen at its first prompt, once for all tests.
const Screen& firstScreen() {
    static const Screen screen = [] {
        console::VirtualClock clock;
        console::SoundQueue sound(clock);
        FirstPromptFrontEnd host;
        console::Console console(host, clock, sound);
        game::runGame(console);
        return host.prompt;
    }();
    return screen;
}

using testing_support::SignalMaskKept;

class WindowFrontEndTest : public ::testing::Test {
protected:
    const SignalMaskKept mask;

    void SetUp() override { openWindow(); }
    void TearDown() override { closeWindow(); }

    // The window as the program has it: the Waiter's service, woken by a stop.
    void openWindow() {
        // No display: SDL's off-screen video driver draws into memory.
        ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
        signals = std::make_unique<sys::SignalWatcher>(sys::SignalWatcher::Options{.suspendAndResize = false});
        waiter = std::make_unique<sys::Waiter>(signals.get());
        clock = std::make_unique<sys::RealClock>(waiter.get());
        std::string whyNot;
        window = WindowFrontEnd::open(*waiter, whyNot, {.blink = false});
        ASSERT_NE(window, nullptr) << whyNot;
        waiter->setService(window.get());
        signals->onStop(window->waker());
    }

    void closeWindow() {
        if (waiter) waiter->setService(nullptr);
        window.reset();
        clock.reset();
        waiter.reset();
        signals.reset();
    }

    // The next key, waited for as the program's driver waits: on the window's events.
    Key nextKey() {
        for (;;) {
            if (const std::optional<Key> key = window->takeKey()) return *key;
            waiter->wait(sys::Waiter::forever, window->waitOn());
        }
    }

    // The game busy on the clock for a while: the window is kept meanwhile.
    bool busyFor(console::Nanos nanos) { return static_cast<bool>(clock->waitUntil(steadyNow() + nanos)); }

    // Whether picture pixel (x, y) is light grey rather than blue, read from the window pixel
    // under its middle: at a scale of one or more that pixel is mostly the picture pixel's.
    static bool litAt(const Capture& c, media::text_mode::Rect place, int x, int y) {
        const int wx = place.x + (2 * x + 1) * place.width / (2 * media::text_mode::pictureWidth);
        const int wy = place.y + (2 * y + 1) * place.height / (2 * media::text_mode::pictureHeight);
        const std::uint32_t v = c.at(wx, wy);
        return (v >> 16 & 0xFF) > 0x55;  // light grey has red, blue none
    }

    // The whole window as the shared rule draws `screen` at `width` x `height`, unblinking.
    static std::vector<std::uint32_t> expectedFrame(const Screen& screen, int width, int height) {
        media::text_mode::PixelPainter painter;
        painter.paint(screen, {});
        std::vector<std::uint32_t> out(static_cast<std::size_t>(width * height), painter.border());
        const media::text_mode::Scaler scaler(media::text_mode::pictureRect(width, height),
                                              media::text_mode::Scaling::Smooth);
        scaler.draw(painter.pixels(), {0, 0, width, height}, out.data(), width);
        return out;
    }

    void resize(int width, int height) {
        SDL_SetWindowSize(SDL_GetWindowFromID(window->windowId()), width, height);
        busyFor(20'000'000);  // the resize event comes round
    }

    void push(const SDL_Event& event) {
        SDL_Event copy = event;
        SDL_PushEvent(&copy);
    }

    std::unique_ptr<sys::SignalWatcher> signals;
    std::unique_ptr<sys::Waiter> waiter;
    std::unique_ptr<sys::RealClock> clock;
    std::unique_ptr<WindowFrontEnd> window;
};

TEST_F(WindowFrontEndTest, FirstScreenInItsColoursWithTheBorderAllRound) {
    window->show(firstScreen());
    const Capture c = window->capture();
    ASSERT_EQ(c.width, 752);
    ASSERT_EQ(c.height, 564);
    const media::text_mode::Rect place = media::text_mode::pictureRect(c.width, c.height);
    ASSERT_EQ(place, (media::text_mode::Rect{16, 12, 720, 540}));

    // The border outside the picture, on every side.
    for (const auto& [x, y] : {std::pair{0, 0}, {15, 300}, {736, 300}, {751, 563}, {400, 11}, {400, 552}}) {
        EXPECT_EQ(c.at(x, y), lightBlue) << x << "," << y;
    }
    // Inside it, the blue background reaches the picture's edges.
    EXPECT_EQ(c.at(16, 551), blue);
    EXPECT_EQ(c.at(735, 12), blue);

    // "Y" at row 1, column 1, as the font has it, its ninth column blank.
    const media::text_mode::Glyph& y = media::text_mode::glyph('Y');
    for (int row = 0; row < media::text_mode::cellHeight; ++row) {
        for (int column = 0; column < media::text_mode::cellWidth; ++column) {
            const bool lit = column < 8 && (y[static_cast<std::size_t>(row)] & (0x80 >> column));
            ASSERT_EQ(litAt(c, place, column, row), lit) << column << "," << row;
        }
    }
    // And every pixel is the shared rule's, border included.
    EXPECT_TRUE(c.pixels == expectedFrame(firstScreen(), c.width, c.height));
}

TEST_F(WindowFrontEndTest, UnderlineCursorStandsAfterThePrompt) {
    const Screen& screen = firstScreen();
    ASSERT_EQ(testing_support::trimmedRow(screen, 8), ">");
    ASSERT_TRUE(screen.cursorVisible());
    ASSERT_EQ(screen.cursorColumn(), 2);
    window->show(screen);
    const Capture c = window->capture();
    const media::text_mode::Rect place = media::text_mode::pictureRect(c.width, c.height);
    const int top = 7 * media::text_mode::cellHeight, left = media::text_mode::cellWidth;
    for (int x = 0; x < media::text_mode::cellWidth; ++x) {
        for (int line = 0; line < media::text_mode::cellHeight; ++line) {
            EXPECT_EQ(litAt(c, place, left + x, top + line), line == 13 || line == 14) << x << "," << line;
        }
    }
}

TEST_F(WindowFrontEndTest, PictureIsTheSharedRulesAtEverySizeInsideItsBorder) {
    Screen screen;
    screen.setColors(7, 1, 4);
    screen.clear();
    screen.put(static_cast<char>(0xDB));  // a full block: 9x16 lit pixels
    for (const char* line : {"MINIMUM WINDOW SIZE", "W U T I M N"}) {
        screen.moveCursor(screen.cursorRow() + 1, 1);
        for (const char* p = line; *p != '\0'; ++p) screen.put(*p);
    }
    window->show(screen);

    struct Case {
        int width, height;
        media::text_mode::Rect place;
    };
    const Case cases[] = {
        {1502, 1126, {31, 23, 1440, 1080}},  // the new window at twice: twice 720x540
        {1000, 700, {52, 14, 896, 672}},     // between: all the room inside the border
        {1000, 540, {156, 12, 688, 516}},    // wide: more border left and right
        {640, 480, {14, 10, 612, 459}},      // the smallest window
        {400, 300, {14, 10, 612, 459}},      // no smaller than that
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.width << "x" << k.height);
        resize(k.width, k.height);
        const Capture c = window->capture();
        ASSERT_EQ(c.width, std::max(k.width, 640));
        ASSERT_EQ(c.height, std::max(k.height, 480));
        ASSERT_EQ(media::text_mode::pictureRect(c.width, c.height), k.place);
        const media::text_mode::Rect& p = k.place;
        // The block fills its corner of the picture; the border shows on all four sides.
        EXPECT_EQ(c.at(p.x, p.y), lightGrey);
        for (const auto& [x, y] : {std::pair{p.x - 1, p.y + 2},
                                   {p.x + 2, p.y - 1},
                                   {p.x + p.width, p.y + p.height - 1},
                                   {p.x + p.width - 1, p.y + p.height}}) {
            EXPECT_EQ(c.at(x, y), red) << x << "," << y;
        }
        EXPECT_TRUE(c.pixels == expectedFrame(screen, c.width, c.height)) << "not the shared rule's pixels";
    }
}

TEST_F(WindowFrontEndTest, KeysTypedAheadComeInOrderEvenAcrossClockWaits) {
    window->show(firstScreen());
    const auto text = [](const char* t) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        SDL_strlcpy(e.text.text, t, sizeof e.text.text);
        return e;
    };
    const auto keyDown = [](SDL_Keycode sym) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = sym;
        return e;
    };
    push(text("L"));
    push(keyDown(SDLK_F1));  // ignored
    push(keyDown(SDLK_BACKSPACE));
    busyFor(5'000'000);  // the game is busy: the keys wait
    push(text("OO"));
    push(keyDown(SDLK_RETURN));
    const std::vector<Key> expected{{KeyCode::Character, 'L'},
                                    {KeyCode::Backspace},
                                    {KeyCode::Character, 'O'},
                                    {KeyCode::Character, 'O'},
                                    {KeyCode::Enter}};
    for (const Key& k : expected) EXPECT_EQ(nextKey(), k);
}

TEST_F(WindowFrontEndTest, ClosingTheWindowEndsTheProgramAsAHangUpOnceTheWindowIsGone) {
    struct Case {
        const char* name;
        SDL_Event event;
        int status;
    };
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_Event ctrlQ{};
    ctrlQ.type = SDL_KEYDOWN;
    ctrlQ.key.keysym.sym = SDLK_q;
    ctrlQ.key.keysym.mod = KMOD_LCTRL;
    SDL_Event ctrlC = ctrlQ;
    ctrlC.key.keysym.sym = SDLK_c;
    // Closing is the player quitting (the program ends with 0), Ctrl+C an interrupt.
    const Case cases[] = {{"window manager's close", close, console::quitStatus},
                          {"Ctrl+Q", ctrlQ, console::quitStatus},
                          {"Ctrl+C", ctrlC, 130}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!window) openWindow();
        window->show(firstScreen());
        SDL_Event e = c.event;
        e.window.windowID = window->windowId();
        push(e);
        const Key key = nextKey();
        EXPECT_EQ(key, (Key{KeyCode::Interrupt, 0, c.status}));
        EXPECT_EQ(window->interruptStatus(), c.status);
        const console::Nanos before = steadyNow();
        EXPECT_FALSE(busyFor(1'000'000'000)) << "a clock wait ends at once";
        EXPECT_LT(steadyNow() - before, 100'000'000);
        EXPECT_EQ(window->isOpen(), c.status != console::quitStatus);
        closeWindow();
    }
}

TEST_F(WindowFrontEndTest, TheEndingStaysUpUntilAKey) {
    window->show(firstScreen());
    SDL_Event typedBefore{};
    typedBefore.type = SDL_TEXTINPUT;
    SDL_strlcpy(typedBefore.text.text, "N", sizeof typedBefore.text.text);
    push(typedBefore);
    busyFor(5'000'000);
    // when: the game ends, with a key typed before it did and one more after
    SDL_Event after = typedBefore;
    std::thread presser([&after] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        SDL_PushEvent(&after);
    });
    const console::Nanos start = steadyNow();
    window->finish(firstScreen());
    EXPECT_TRUE(window->closing()) << "finish returns at once, the window kept up";
    EXPECT_TRUE(window->isOpen());
    EXPECT_EQ(nextKey(), (Key{KeyCode::Character, 'N'}));
    presser.join();
    EXPECT_GE(steadyNow() - start, 90'000'000) << "the key typed before the end does not dismiss it";
    EXPECT_FALSE(window->closing());
    EXPECT_FALSE(window->isOpen());
}

}  // namespace
