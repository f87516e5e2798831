#include "front_ends/window/sdl_window.h"

#include <SDL_syswm.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>

#include "media/text_mode/placement.h"
#include "media/text_mode/scaling.h"
#include "front_ends/window/x11_errors.h"
#include "system/signals.h"

namespace front_ends::window {

namespace {

constexpr const char* title = "QUOBB VELDRAKE";
constexpr const char* endingTitle = "QUOBB VELDRAKE - press a key to close";
// Below this the glyphs, scaled by area, start to run together.
constexpr int minimumWidth = 640;
constexpr int minimumHeight = 480;

bool isXrgb(const SDL_Surface* s) {
    return s->format->BytesPerPixel == 4 && s->format->Rmask == 0xFF0000 && s->format->Gmask == 0xFF00 &&
           s->format->Bmask == 0xFF;
}

// XGetWindowAttributes from the libX11 that SDL has loaded, or null if it has not.
using GetWindowAttributes = int (*)(Display*, Window, XWindowAttributes*);
GetWindowAttributes x11GetWindowAttributes() {
    static const GetWindowAttributes function = []() -> GetWindowAttributes {
        void* x11 = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
        return x11 != nullptr ? reinterpret_cast<GetWindowAttributes>(::dlsym(x11, "XGetWindowAttributes")) : nullptr;
    }();
    return function;
}

}  // namespace

std::unique_ptr<SdlWindow> SdlWindow::open(std::string& whyNot) {
    const sys::EndingSignalsOpen signalsOpen;
    // The program takes its signals itself; SDL must not turn them into quit events.
    const sys::SdlLibrary* sdl = sys::SdlLibrary::load(whyNot);
    if (sdl == nullptr) return nullptr;
    sdl->SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The window's own surface straight to the window system, not through a GL texture (whose
    // driver, in software, wakes a thread per core on every blink). The environment can
    // still ask for it (SDL_FRAMEBUFFER_ACCELERATION=1).
    sdl->SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // The screen saver and the game's clock go on while the player reads.
    sdl->SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    std::unique_ptr<SdlWindow> s(new SdlWindow(*sdl));
    // QUOBB_SCALING=whole: only whole multiples of 720x540, every pixel sharp.
    const char* scaling = std::getenv("QUOBB_SCALING");
    if (scaling != nullptr && std::string(scaling) == "whole") s->scaling_ = media::text_mode::Scaling::WholeMultiples;
    sdl->LogSetOutputFunction(sys::discardSdlLog, nullptr);
    guardX11Errors();  // before SDL's first word to the server
    int started = 0;
    {
        // With no display the Wayland library says so on stderr before SDL tries the next
        // driver; the program's own notice says it once.
        sys::QuietStderr quiet;
        started = sdl->InitSubSystem(SDL_INIT_VIDEO);
    }
    if (started != 0) {
        whyNot = sdl->GetError();
        return nullptr;
    }
    s->videoStarted_ = true;
    // With no display at all SDL falls back on its drivers that draw nowhere; a player would
    // see nothing. Only a test asks for them, by name.
    const char* current = sdl->GetCurrentVideoDriver();
    const std::string driver = current != nullptr ? current : "";
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if ((driver == "offscreen" || driver == "dummy") && (asked == nullptr || driver != asked)) {
        whyNot = "no display";
        return nullptr;
    }

    int scale = 1;
    SDL_Rect usable{};
    if (sdl->GetDisplayUsableBounds(0, &usable) == 0) scale = media::text_mode::windowScale(usable.w, usable.h);
    const media::text_mode::Size size = media::text_mode::windowSize(scale);
    s->window_ = sdl->CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width, size.height,
                                   SDL_WINDOW_RESIZABLE);
    if (s->window_ == nullptr) {
        whyNot = sdl->GetError();
        return nullptr;
    }
    sdl->SetWindowMinimumSize(s->window_, minimumWidth, minimumHeight);
    if (sdl->GetWindowSurface(s->window_) == nullptr) {
        whyNot = sdl->GetError();
        return nullptr;
    }
    sdl->StartTextInput();
    // Every event of the window system comes as SDL_SYSWMEVENT too: SDL tells of no other
    // program destroying the window, and would wait on it for good as it closes it.
    SDL_SysWMinfo info{};
    SDL_VERSION(&info.version);
    if (sdl->GetWindowWMInfo(s->window_, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
        sdl->EventState(SDL_SYSWMEVENT, SDL_ENABLE);
        s->x11Window_ = info.info.x11.window;
        s->x11Fd_ = ConnectionNumber(info.info.x11.display);
    }
    return s;
}

SdlWindow::~SdlWindow() {
    if (abandoned_) return;
    const sys::EndingSignalsOpen signalsOpen;
    if (window_ != nullptr) sdl_.DestroyWindow(window_);
    if (videoStarted_) {
        sdl_.PumpEvents();  // lets the window system see the window go before the program ends
        sdl_.QuitSubSystem(SDL_INIT_VIDEO);
    }
}

media::text_mode::Size SdlWindow::shownSize() const {
    media::text_mode::Size size{surface_->w, surface_->h};
    SDL_SysWMinfo info{};
    SDL_VERSION(&info.version);
    if (sdl_.GetWindowWMInfo(window_, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
        XWindowAttributes attributes{};
        if (const GetWindowAttributes get = x11GetWindowAttributes();
            get != nullptr && get(info.info.x11.display, info.info.x11.window, &attributes) != 0) {
            size = {std::min(size.width, attributes.width), std::min(size.height, attributes.height)};
        }
    }
    return size;
}

void SdlWindow::draw(const media::text_mode::PixelPainter& painter, media::text_mode::Rect changed, bool whole) {
    const sys::EndingSignalsOpen signalsOpen;
    if (surface_ == nullptr) {
        surface_ = sdl_.GetWindowSurface(window_);
        if (surface_ == nullptr) return;
        shown_ = shownSize();
        whole = true;
    }
    const media::text_mode::Rect place = media::text_mode::pictureRect(shown_.width, shown_.height, scaling_);
    if (scaler_.place() != place) scaler_ = media::text_mode::Scaler(place, scaling_);
    const media::text_mode::Rect area =
        whole ? media::text_mode::Rect{0, 0, shown_.width, shown_.height} : scaler_.shownRect(changed);
    if (area.empty()) return;

    const bool direct = isXrgb(surface_);
    if (!direct) staging_.assign(static_cast<std::size_t>(surface_->w * surface_->h), 0);
    if (SDL_MUSTLOCK(surface_)) sdl_.LockSurface(surface_);
    auto* pixels = direct ? static_cast<std::uint32_t*>(surface_->pixels) : staging_.data();
    const int stride = direct ? surface_->pitch / 4 : surface_->w;
    if (whole) {
        const std::uint32_t border = painter.border();
        for (int y = 0; y < area.height; ++y) std::fill_n(pixels + y * stride, area.width, border);
    }
    scaler_.draw(painter.pixels(), area, pixels, stride);
    if (!direct) {
        // Rare: a window that is not 32-bit RGB takes the area converted.
        auto* target = static_cast<std::uint8_t*>(surface_->pixels) + area.y * surface_->pitch +
                       area.x * surface_->format->BytesPerPixel;
        sdl_.ConvertPixels(area.width, area.height, SDL_PIXELFORMAT_ARGB8888,
                           staging_.data() + area.y * stride + area.x, stride * 4, surface_->format->format, target,
                           surface_->pitch);
    }
    if (SDL_MUSTLOCK(surface_)) sdl_.UnlockSurface(surface_);
    const SDL_Rect rect{area.x, area.y, area.width, area.height};
    sdl_.UpdateWindowSurfaceRects(window_, &rect, 1);
}

void SdlWindow::toggleFullscreen() {
    const sys::EndingSignalsOpen signalsOpen;
    const bool full = (sdl_.GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    sdl_.SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    invalidate();
}

void SdlWindow::showEnding() {
    const sys::EndingSignalsOpen signalsOpen;
    sdl_.SetWindowTitle(window_, endingTitle);
}

Capture SdlWindow::capture() const {
    const sys::EndingSignalsOpen signalsOpen;
    Capture c;
    const SDL_Surface* s = surface_ != nullptr ? surface_ : sdl_.GetWindowSurface(window_);
    if (s == nullptr) return c;
    c.width = s->w;
    c.height = s->h;
    c.pixels.resize(static_cast<std::size_t>(c.width * c.height));
    sdl_.ConvertPixels(c.width, c.height, s->format->format, s->pixels, s->pitch, SDL_PIXELFORMAT_ARGB8888,
                       c.pixels.data(), c.width * 4);
    return c;
}

std::uint32_t SdlWindow::windowId() const { return sdl_.GetWindowID(window_); }

int SdlWindow::connectionFd() const { return x11Fd_; }

bool SdlWindow::destroyedBy(const SDL_Event& event) const {
    if (event.type != SDL_SYSWMEVENT || x11Window_ == 0 || event.syswm.msg == nullptr) return false;
    const SDL_SysWMmsg& message = *event.syswm.msg;
    if (message.subsystem != SDL_SYSWM_X11) return false;
    const XEvent& x = message.msg.x11.event;
    return x.type == DestroyNotify && x.xdestroywindow.window == x11Window_;
}

std::int64_t SdlWindow::framePeriod() const {
    SDL_DisplayMode mode{};
    const int hz = sdl_.GetWindowDisplayMode(window_, &mode) == 0 && mode.refresh_rate > 0 ? mode.refresh_rate : 60;
    return 1'000'000'000 / hz;
}

}  // namespace front_ends::window
