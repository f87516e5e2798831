#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "console/clock.h"
#include "console/front_end.h"
#include "system/waiter.h"
#include "front_ends/window/capture.h"

namespace front_ends::window {

// The 80x25 screen in a window of its own, drawn pixel for pixel as the text mode showed it
// (SDL2 video). It is the Waiter's service: every wait of the program, for a key or for the
// clock, waits on the window system's connection (beside the signal descriptor) and handles
// the window's events, so the window stays alive and blinks. All calls come from the thread
// that opened it. Another program destroying the window stops the program as a hang-up
// (console::hangUpStatus), said on stderr.
class WindowFrontEnd final : public console::FrontEnd, public sys::WaitService {
public:
    struct Options {
        // The cursor and the blinking characters blink; off, they stay in their shown half
        // (for pictures taken by tests).
        bool blink = true;
    };
    // Null, with the reason in `whyNot`, if no window can be opened (no display, no SDL2).
    // Closing the window (or Ctrl+Q) asks the waiter's signal watcher to stop the program
    // as the player quitting (console::quitStatus: it ends with 0); Ctrl+C stops it with
    // 130. The caller makes it the waiter's service.
    static std::unique_ptr<WindowFrontEnd> open(sys::Waiter& waiter, std::string& whyNot, Options options);
    static std::unique_ptr<WindowFrontEnd> open(sys::Waiter& waiter, std::string& whyNot) {
        return open(waiter, whyNot, Options{});
    }
    ~WindowFrontEnd() override;

    void show(const console::Screen& screen) override;
    // A key typed in the window; Interrupt once the program must stop.
    std::optional<console::Key> takeKey() override;
    // Its events, which the Waiter's wait hands to block.
    console::WaitOn waitOn() const override { return console::WaitOn::onEvents(); }
    // Leaves the last screen up, saying on its bottom row (if blank) and in the title that a
    // key closes it, so that the ending can be read (unless the program was told to stop):
    // the window closes at the next key taken, or when the player closes it.
    void finish(const console::Screen& screen) override;
    bool closing() const override;
    // The status a stop gives now: console::quitStatus for a closed window, the signal's, or 130.
    int interruptStatus() const;

    // A suspend asked of the terminal that started the program stops it as usual; a resize
    // of that terminal means nothing to the window.
    void serve(sys::SignalWatcher* signals) override;
    Blocked block(console::Nanos until, bool keys) override;
    // Its waits are on the window system's descriptor and the signals' together.
    bool seesSignals() const override;

    // Callable from any thread, even after the window has gone: the window's wait returns and
    // the Waiter looks at the stop status again.
    std::function<void()> waker() const;

    // The window's contents as they are drawn now, border included.
    Capture capture();
    // Whether the window is still there (not closed by the player).
    bool isOpen() const;
    // SDL's number for the window, 0 once it has gone.
    std::uint32_t windowId() const;

private:
    struct Impl;
    explicit WindowFrontEnd(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace front_ends::window
