#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media/text_mode/pixel_painter.h"
#include "media/text_mode/scaling.h"
#include "front_ends/window/capture.h"
#include "system/sdl_library.h"

namespace front_ends::window {

using sys::SdlLibrary;

// The SDL window and its surface, into which the picture is scaled on the CPU: a change
// costs the pixels it covers (a blinking cursor, a few hundred), not a whole frame, and no
// graphics driver is woken. Only the thread that opened it may use it.
class SdlWindow {
public:
    // Null, with the reason in `whyNot`, if SDL has no display to open a window on. Every
    // call into SDL here lets the ending signals through (sys::EndingSignalsOpen): a window
    // system that stops answering cannot hold the program.
    static std::unique_ptr<SdlWindow> open(std::string& whyNot);
    ~SdlWindow();  // the window is gone once this returns, unless abandoned
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    // Shows `changed` (in picture pixels) of `painter`'s picture; everything, border
    // included, when `whole` or when the window's size has changed since the last time.
    void draw(const media::text_mode::PixelPainter& painter, media::text_mode::Rect changed, bool whole);
    // The window's size changed or it was uncovered: the next draw is a whole one.
    void invalidate() { surface_ = nullptr; }
    void toggleFullscreen();
    // The ending is up: the title says that a key closes the window, the picture is left alone.
    void showEnding();
    // The window as last drawn.
    Capture capture() const;
    std::uint32_t windowId() const;
    // The window system's connection, to wait on for events (-1: SDL's own wait is needed,
    // as on its drivers that draw nowhere).
    int connectionFd() const;
    // `event` says that another program has destroyed the window (X11's DestroyNotify).
    bool destroyedBy(const SDL_Event& event) const;
    // No more calls to the window system, not even to close the window: it has gone, or the
    // server may no longer answer. The program's end takes the window with it.
    void abandon() { abandoned_ = true; }
    // The display's refresh period, for pacing draws (60 Hz if it does not say).
    std::int64_t framePeriod() const;

    const sys::SdlLibrary& sdl() const { return sdl_; }

private:
    explicit SdlWindow(const sys::SdlLibrary& sdl) : sdl_(sdl) {}

    const sys::SdlLibrary& sdl_;
    SDL_Window* window_ = nullptr;
    SDL_Surface* surface_ = nullptr;      // the window's; null until fetched after a change
    std::vector<std::uint32_t> staging_;  // for a window whose pixels are not 0xXXRRGGBB
    media::text_mode::Scaling scaling_ = media::text_mode::Scaling::Smooth;
    media::text_mode::Scaler scaler_;  // for the size shown
    // What of the surface the window shows: SDL's size is the one it last asked for, which
    // full screen with no window manager to grant it never becomes; the window system's own
    // size (X11) is the window's, and the picture is laid out for that.
    media::text_mode::Size shown_;
    media::text_mode::Size shownSize() const;
    bool videoStarted_ = false;
    bool abandoned_ = false;
    unsigned long x11Window_ = 0;  // X11's id for the window, 0 under any other driver
    int x11Fd_ = -1;
};

}  // namespace front_ends::window
