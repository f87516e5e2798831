#include "front_ends/window/window_front_end.h"

#include <poll.h>
#include <signal.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <deque>
#include <limits>
#include <mutex>

#include "system/posix_io.h"
#include "system/sdl_library.h"
#include "system/signals.h"
#include "media/text_mode/pixel_painter.h"
#include "system/waiter.h"
#include "front_ends/window/keys.h"
#include "front_ends/window/sdl_window.h"

namespace front_ends::window {

namespace {

using console::Key;
using console::KeyCode;
using console::Nanos;

constexpr Nanos never = std::numeric_limits<Nanos>::max();
// Closing the window (or Ctrl+Q) is the player quitting: the program ends at once, with 0.
// The display going away is a hang-up (x11_errors.cpp).
constexpr int closedStatus = console::quitStatus;
constexpr int interruptedStatus = console::interruptedStatus;
// Another program destroying the window takes the game's screen away, as a hang-up does.
constexpr int destroyedStatus = console::hangUpStatus;
constexpr std::string_view destroyedNotice = "quobb: the window was destroyed by another program\n";

// Said on the bottom row, which the game's text never scrolls into, once the game has ended.
constexpr std::string_view closingNotice = "PRESS ANY KEY TO CLOSE THE WINDOW";

// The last screen with the closing notice on its bottom row, if that row is blank (the game's
// own lines are never covered); in the screen's last colours, the cursor where it was.
console::Screen withClosingNotice(const console::Screen& last) {
    console::Screen screen = last;
    if (last.rowExtent(console::screenRows) != 0) {
        const std::string row = last.rowText(console::screenRows);
        if (row.find_first_not_of(' ') != std::string::npos) return screen;
    }
    screen.moveCursor(console::screenRows, static_cast<int>(console::screenColumns - closingNotice.size()) / 2 + 1);
    bool filled = false;
    screen.put(closingNotice, filled);
    screen.moveCursor(last.cursorRow(), last.cursorColumn());
    return screen;
}

Nanos steadyNow() { return sys::Waiter::now(); }

// Whole milliseconds to wait for `left` nanoseconds, rounded up so that a wait never ends
// before its time and spins.
int waitMillis(Nanos left) {
    if (left == never) return -1;
    const Nanos ms = (left + 999'999) / 1'000'000;
    return static_cast<int>(std::clamp<Nanos>(ms, 0, INT_MAX));
}

// Wakes the window's waits from other threads; outlives the window, which closes it.
struct WakeChannel {
    std::mutex lock;
    bool open = false;
    Uint32 eventType = 0;
    decltype(&::SDL_PushEvent) pushEvent = nullptr;

    void wake() {
        std::lock_guard hold(lock);
        if (!open) return;
        SDL_Event event{};
        event.type = eventType;
        pushEvent(&event);
    }
};

}  // namespace

struct WindowFrontEnd::Impl {
    sys::Waiter& waiter;
    Options options;
    std::unique_ptr<SdlWindow> window;
    media::text_mode::PixelPainter painter;
    console::Screen latest;
    bool haveLatest = false;
    Nanos origin = 0;  // when the display started: the blinks count from here
    std::deque<Key> typed;
    bool closing = false;      // the last screen is up, with the closing notice, until a key
    int ownStop = 0;           // the stop status when the waiter watches no signals
    bool stoppedHere = false;  // the stop is the window's own (a close, Ctrl+C, the window gone)
    bool mustDrawWhole = true;
    std::uint32_t drawnBorder = 0;
    Nanos frame = 1'000'000'000 / 60;  // the display's refresh period
    Nanos lastDraw = std::numeric_limits<Nanos>::min() / 2;
    std::shared_ptr<WakeChannel> wakes = std::make_shared<WakeChannel>();

    Impl(sys::Waiter& w, Options o) : waiter(w), options(o) {}

    int stopStatus() const { return ownStop != 0 ? ownStop : waiter.stopStatus(); }

    void stop(int status) {
        if (stopStatus() == 0) stoppedHere = true;
        if (sys::SignalWatcher* signals = waiter.signals()) {
            signals->requestStop(status);
        } else if (ownStop == 0) {
            ownStop = status;
        }
    }

    void closeWindow() {
        {
            std::lock_guard hold(wakes->lock);
            wakes->open = false;
        }
        // A signal may have come because the window system no longer answers: the program's
        // end closes the window, without waiting on the server.
        if (window && stopStatus() != 0 && !stoppedHere) window->abandon();
        window.reset();
    }

    // Another program has destroyed the window: SDL would wait for good on it as it closed
    // it, so it is left to the program's end.
    void lose() {
        window->abandon();
        closeWindow();
        stop(destroyedStatus);
        sys::writeAll(sys::programStderr(), destroyedNotice);
    }

    void close() {
        closeWindow();
        stop(closedStatus);
    }

    // Brings the window up to the latest screen. Unless it is a wait's, a draw within half a
    // frame of the last one is left to the next wait, which always draws: a burst of changes
    // (in virtual time, say) costs one frame, while the console's own pacing, a frame apart,
    // is drawn as it comes.
    void draw(Nanos now, bool waiting) {
        // Once stopping, nothing more is shown: the window goes, and its server may be what
        // no longer answers.
        if (!window || stopStatus() != 0) return;
        if (!waiting && now - lastDraw < frame / 2) return;
        media::text_mode::Rect changed;
        if (haveLatest) {
            const media::text_mode::BlinkPhase phase =
                options.blink ? media::text_mode::blinkPhaseAt(now - origin) : media::text_mode::BlinkPhase{};
            changed = painter.paint(latest, phase);
        }
        const bool whole = mustDrawWhole || painter.border() != drawnBorder;
        if (changed.empty() && !whole) return;
        window->draw(painter, changed, whole);
        drawnBorder = painter.border();
        mustDrawWhole = false;
        lastDraw = now;
    }

    void handle(const SDL_Event& event) {
        if (!window) return;
        if (window->destroyedBy(event)) {
            lose();
            return;
        }
        if (event.type == SDL_WINDOWEVENT) {
            switch (event.window.event) {
                case SDL_WINDOWEVENT_EXPOSED:
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_SHOWN:
                    window->invalidate();
                    mustDrawWhole = true;
                    break;
                default: break;
            }
        }
        EventMeaning meaning = meaningOf(event);
        switch (meaning.action) {
            case EventMeaning::Action::Keys: typed.insert(typed.end(), meaning.keys.begin(), meaning.keys.end()); break;
            case EventMeaning::Action::ToggleFullscreen:
                window->toggleFullscreen();
                mustDrawWhole = true;
                break;
            case EventMeaning::Action::Close: close(); break;
            case EventMeaning::Action::Interrupt: stop(interruptedStatus); break;
            case EventMeaning::Action::None: break;
        }
    }

    // The events that have come, handled; how many.
    int handlePending() {
        int handled = 0;
        const sys::EndingSignalsOpen signalsOpen;
        SDL_Event event;
        while (window && window->sdl().PollEvent(&event)) {
            handle(event);
            ++handled;
        }
        return handled;
    }

    // Until `wakeAt` or the window system has something, or a signal or a stop: the wait is
    // on descriptors, so no call into the window system sits with the signals blocked.
    void waitForEvents(Nanos now, Nanos wakeAt) {
        const int connection = window->connectionFd();
        if (connection < 0) {
            // SDL's drivers that draw nowhere have no descriptor: SDL's own wait.
            const sys::EndingSignalsOpen signalsOpen;
            window->sdl().WaitEventTimeout(nullptr, waitMillis(wakeAt == never ? never : wakeAt - now));
            return;
        }
        std::array<pollfd, 2> fds{{{connection, POLLIN, 0}, {-1, POLLIN, 0}}};
        nfds_t count = 1;
        if (const sys::SignalWatcher* signals = waiter.signals(); signals != nullptr && signals->wakeFd() >= 0) {
            fds[count++].fd = signals->wakeFd();
        }
        timespec timeout{};
        if (wakeAt != never) {
            const Nanos left = std::max<Nanos>(0, wakeAt - now);
            timeout = {static_cast<time_t>(left / 1'000'000'000), static_cast<long>(left % 1'000'000'000)};
        }
        ::ppoll(fds.data(), count, wakeAt != never ? &timeout : nullptr, nullptr);
    }

    // One stretch of a wait: until `until`, the next event or the next blink edge, whichever
    // comes first; the only timed wake-ups are the blink edges, and only while something on
    // the picture blinks.
    Blocked block(Nanos until, bool wantKey) {
        if (!window) return Blocked::NotMine;  // closed: the stop is on its way
        Nanos now = 0;
        // Drawing reads the window system's replies, and the events that came before them
        // with them: those are handled before the wait, which would not see them.
        do {
            handlePending();
            if (!window || stopStatus() != 0) return Blocked::Slept;
            if (wantKey && !typed.empty()) return Blocked::Input;
            now = steadyNow();
            draw(now, true);
        } while (handlePending() != 0);
        if (!window || stopStatus() != 0) return Blocked::Slept;
        if (wantKey && !typed.empty()) return Blocked::Input;
        if (now >= until) return Blocked::Slept;
        Nanos wakeAt = until;
        if (options.blink && painter.blinks())
            wakeAt = std::min(wakeAt, origin + media::text_mode::nextBlinkEdge(now - origin));
        waitForEvents(now, wakeAt);
        handlePending();
        if (window) draw(steadyNow(), true);
        return wantKey && !typed.empty() ? Blocked::Input : Blocked::Slept;
    }
};

std::unique_ptr<WindowFrontEnd> WindowFrontEnd::open(sys::Waiter& waiter, std::string& whyNot, Options options) {
    auto impl = std::make_unique<Impl>(waiter, options);
    impl->window = SdlWindow::open(whyNot);
    if (!impl->window) return nullptr;
    impl->wakes->eventType = impl->window->sdl().RegisterEvents(1);
    impl->wakes->pushEvent = impl->window->sdl().PushEvent;
    impl->wakes->open = impl->wakes->eventType != static_cast<Uint32>(-1);
    impl->frame = impl->window->framePeriod();
    impl->origin = steadyNow();
    impl->draw(impl->origin, true);  // the border colour at once, before the game has said anything
    return std::unique_ptr<WindowFrontEnd>(new WindowFrontEnd(std::move(impl)));
}

WindowFrontEnd::WindowFrontEnd(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

WindowFrontEnd::~WindowFrontEnd() { impl_->closeWindow(); }

void WindowFrontEnd::show(const console::Screen& screen) {
    impl_->latest = screen;
    impl_->haveLatest = true;
    const Nanos now = steadyNow();
    if (now - impl_->lastDraw < impl_->frame / 2) return;  // the next wait or a later show draws it
    impl_->handlePending();
    impl_->draw(now, false);
}

std::optional<Key> WindowFrontEnd::takeKey() {
    if (const int status = impl_->stopStatus()) return Key{KeyCode::Interrupt, 0, status};
    if (impl_->typed.empty()) return std::nullopt;
    const Key key = impl_->typed.front();
    impl_->typed.pop_front();
    // The player's answer to the closing notice.
    if (impl_->closing) {
        impl_->closing = false;
        impl_->closeWindow();
    }
    return key;
}

void WindowFrontEnd::finish(const console::Screen& screen) {
    impl_->latest = screen;
    impl_->haveLatest = true;
    impl_->draw(steadyNow(), true);
    if (impl_->stopStatus() != 0 || !impl_->window) return;
    // Keys typed before the end was shown are not the player's answer to it.
    impl_->typed.clear();
    impl_->window->showEnding();
    impl_->latest = withClosingNotice(screen);
    impl_->draw(steadyNow(), true);
    impl_->closing = true;
}

bool WindowFrontEnd::closing() const { return impl_->closing && impl_->window && impl_->stopStatus() == 0; }

bool WindowFrontEnd::seesSignals() const { return impl_->window && impl_->window->connectionFd() >= 0; }

int WindowFrontEnd::interruptStatus() const {
    const int status = impl_->stopStatus();
    return status != 0 ? status : interruptedStatus;
}

void WindowFrontEnd::serve(sys::SignalWatcher* signals) {
    if (signals == nullptr) return;
    (void)signals->takeResize();
    if (signals->takeSuspend()) {
        signals->suspending();
        signals->stopUnlessContinued();
    }
}

sys::WaitService::Blocked WindowFrontEnd::block(Nanos until, bool keys) { return impl_->block(until, keys); }

std::function<void()> WindowFrontEnd::waker() const {
    return [channel = impl_->wakes] { channel->wake(); };
}

Capture WindowFrontEnd::capture() {
    if (!impl_->window) return {};
    impl_->draw(steadyNow(), true);
    return impl_->window->capture();
}

bool WindowFrontEnd::isOpen() const { return impl_->window != nullptr; }

std::uint32_t WindowFrontEnd::windowId() const { return impl_->window ? impl_->window->windowId() : 0; }

}  // namespace front_ends::window
