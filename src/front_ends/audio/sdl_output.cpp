#include "front_ends/audio/sdl_output.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "console/music.h"
#include "system/sdl_library.h"
#include "media/tone/synth.h"

namespace front_ends::audio {

namespace {

using SteadyClock = std::chrono::steady_clock;
using console::Nanos;
using media::tone::frameRate;
using media::tone::Synth;

Nanos steadyNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(SteadyClock::now().time_since_epoch()).count();
}

constexpr Nanos nanosOf(std::chrono::milliseconds ms) { return ms.count() * console::nanosPerMilli; }

// 1024 frames (21 ms at 48 kHz): short enough that a tone starts promptly, long enough that
// a busy machine does not starve the device.
constexpr Uint16 bufferFrames = 1024;
// Added to the buffers' own length for the time the last sample takes to leave the device.
constexpr Nanos heardMargin = 20 * console::nanosPerMilli;
// What the buffers are likely to hold before the device has said: one being filled, one queued.
constexpr Nanos usualLatency = 2 * bufferFrames * 1'000'000'000LL / frameRate + heardMargin;
// How often an open device is looked at (lost, stalled, long silent); a closed one never is.
constexpr auto watchInterval = std::chrono::milliseconds(100);
// A device that has not asked for samples this long is not answering (a working one asks
// every few tens of milliseconds): it is never closed meanwhile, and at the end of the
// program it is taken for stalled and left unclosed.
constexpr std::chrono::milliseconds stallAtEnd{250};
// Entries held for a device that is not yet open; the oldest give way.
constexpr std::size_t inboxSize = 256;

// How long a device that went away waits before it is opened again (a sound server that
// restarts is back within a second or two); cheap, since an open that fails fails at once.
constexpr auto reopenInterval = std::chrono::milliseconds(500);
// A device opened again that has taken samples this long has brought the sound back.
constexpr std::chrono::milliseconds settled{1000};

std::string noSound(const std::string& why) { return "quobb: no sound: " + why; }

// The first open failed: what the player can look at.
std::string couldNotOpen(const std::string& why) {
    return noSound("the audio device could not be opened" + (why.empty() ? std::string() : " (" + why + ")") +
                   "; is a sound server running? SDL_AUDIODRIVER chooses another driver");
}

}  // namespace

struct SdlAudio::State {
    enum class Phase { NotStarted, Opening, Open, Closing, Closed, Gone };
    enum class Watch { Quit, Quiet, Lost };
    struct Item {
        console::SoundEntry entry;
        console::SoundStart start;
    };

    State(const console::Clock& c, const Settings& s) : clock(c), settings(s), synth(s.volumePercent, s.voicing) {}

    void run();
    bool initialise();
    bool openDevice(std::string& why);
    void closeDevice();
    Watch watch(std::unique_lock<std::mutex>& lock);
    // After a device went away: a moment, then until there is sound for one opened again.
    void awaitReopen(std::unique_lock<std::mutex>& lock);
    void fill(std::int16_t* out, std::size_t frames);
    static void callback(void* self, Uint8* stream, int len) {
        static_cast<State*>(self)->fill(reinterpret_cast<std::int16_t*>(stream),
                                        static_cast<std::size_t>(len) / sizeof(std::int16_t));
    }

    const console::Clock& clock;
    const Settings settings;
    const sys::SdlLibrary* sdl = nullptr;
    // The device callback's; the device thread's only while no device is open.
    Synth synth;

    mutable std::mutex mutex;
    std::condition_variable changed;
    // --- guarded by mutex ---
    Phase phase = Phase::NotStarted;
    std::array<Item, inboxSize> inbox{};
    std::size_t head = 0;
    std::size_t count = 0;
    bool stopPending = false;
    bool quit = false;
    bool answered = false;  // the device thread has ended
    bool leftOpen = false;  // a stalled device, never closed
    std::string reason;
    // The device went away with sound to play; cleared once one opened again has settled.
    bool lost = false;
    Nanos deviceLatency = usualLatency;
    // --- shared with the callback ---
    std::atomic<Nanos> lastCallback{0};  // steady time of the latest callback
    std::atomic<Nanos> quietSince{-1};   // steady time since which nothing has sounded; -1: sounding
    std::atomic<Nanos> lag{0};
    std::atomic<bool> gone{false};
    // --- the device thread's ---
    SDL_AudioDeviceID device = 0;
};

void SdlAudio::State::fill(std::int16_t* out, std::size_t frames) {
    const Nanos now = steadyNow();
    lastCallback.store(now);
    if (gone.load()) {
        std::fill_n(out, frames, std::int16_t{0});
        return;
    }
    {
        std::lock_guard lock(mutex);
        if (stopPending) {
            synth.stop();
            stopPending = false;
        }
        while (count > 0 && synth.play(inbox[head].entry, inbox[head].start)) {
            head = (head + 1) % inboxSize;
            --count;
        }
    }
    synth.render(out, frames, clock.now());
    if (!synth.idle()) {
        quietSince.store(-1);
    } else if (quietSince.load() < 0) {
        quietSince.store(now);
    }
    lag.store(synth.lag());
}

bool SdlAudio::State::initialise() {
    std::string why;
    sdl = sys::SdlLibrary::load(why, settings.library != nullptr ? settings.library : sys::SdlLibrary::defaultName);
    if (sdl == nullptr) {
        std::lock_guard lock(mutex);
        reason = noSound(why + " (SDL2 plays the sound: install it to hear the game)");
        phase = Phase::Gone;
        return false;
    }
    sdl->LogSetOutputFunction(sys::discardSdlLog, nullptr);
    sdl->LogSetAllPriority(SDL_LOG_PRIORITY_CRITICAL);
    sdl->SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "quobb");
    {
        sys::QuietStderr quiet;
        if (sdl->InitSubSystem(SDL_INIT_AUDIO) != 0) why = sdl->GetError();
    }
    if (!why.empty()) {
        std::lock_guard lock(mutex);
        reason = couldNotOpen(why);
        phase = Phase::Gone;
        return false;
    }
    // Before any device runs, so that no callback builds a waveform.
    for (int octave = 0; octave <= 6; ++octave) {
        for (int semitone = 0; semitone < 12; ++semitone) synth.prepare(console::noteDivisor(semitone, octave));
    }
    return true;
}

bool SdlAudio::State::openDevice(std::string& why) {
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(frameRate);
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = bufferFrames;
    want.callback = &State::callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    lastCallback.store(steadyNow());
    quietSince.store(-1);
    {
        sys::QuietStderr quiet;
        // SDL converts rate, format and channels to whatever the hardware takes; the buffer's
        // length is the device's own, so that each of its buffers is one callback.
        device = sdl->OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
        if (device == 0) why = sdl->GetError();
    }
    if (device == 0) return false;
    std::lock_guard lock(mutex);
    // One buffer being filled and about one queued in the device.
    deviceLatency = 2 * Nanos{have.samples} * 1'000'000'000 / have.freq + heardMargin;
    return true;
}

void SdlAudio::State::closeDevice() {
    sys::QuietStderr quiet;
    // Waits for the callback to return for good.
    sdl->CloseAudioDevice(device);
    device = 0;
}

SdlAudio::State::Watch SdlAudio::State::watch(std::unique_lock<std::mutex>& lock) {
    const Nanos openedAt = steadyNow();
    for (;;) {
        if (changed.wait_for(lock, watchInterval, [&] { return quit; })) return Watch::Quit;
        lock.unlock();
        const SDL_AudioStatus status = sdl->GetAudioDeviceStatus(device);
        lock.lock();
        const Nanos now = steadyNow();
        // A device that has not asked for a while (a server busy or restarting, a sink
        // suspended, one slow to start) is waited for: its thread may be caught in a write,
        // which a close would wait on too, and when it asks again the synth joins the clock.
        const bool answering = now - lastCallback.load() <= nanosOf(stallAtEnd);
        // Lost: SDL's thread goes on calling back with nothing to play, so it closes at once.
        if (status == SDL_AUDIO_STOPPED && answering) return Watch::Lost;
        if (lost && answering && status != SDL_AUDIO_STOPPED && now - openedAt >= nanosOf(settled)) {
            lost = false;  // the sound is back
            reason.clear();
        }
        const Nanos since = quietSince.load();
        if (answering && since >= 0 && now - since >= nanosOf(quietClose) && count == 0) return Watch::Quiet;
    }
}

void SdlAudio::State::awaitReopen(std::unique_lock<std::mutex>& lock) {
    // The synth is this thread's while no device is open.
    const Nanos heldUntil = synth.endsAt();
    if (changed.wait_for(lock, reopenInterval, [&] { return quit; })) return;
    // What it holds is still to sound (music handed over at once): opened again at once.
    if (count > 0 || clock.now() < heldUntil) return;
    changed.wait(lock, [&] { return quit || count > 0; });
}

void SdlAudio::State::run() {
    bool stalled = false;
    if (initialise()) {
        std::unique_lock lock(mutex);
        bool played = false;  // a device has opened: one that goes away is opened again
        while (!quit) {
            phase = Phase::Opening;
            lock.unlock();
            std::string why;
            const bool opened = openDevice(why);
            lock.lock();
            if (!opened && !played) {
                reason = couldNotOpen(why);
                phase = Phase::Gone;
                break;
            }
            if (!opened) {
                // Gone for now (a server restarting, a device unplugged): tried again in a
                // while, for as long as there is sound to play.
                lost = true;
                reason = noSound("the audio device went away and could not be opened again (" + why + ")");
                phase = Phase::Closed;
                awaitReopen(lock);
                continue;
            }
            played = true;
            phase = Phase::Open;
            lock.unlock();
            sdl->PauseAudioDevice(device, 0);
            lock.lock();
            const Watch outcome = watch(lock);
            if (outcome == Watch::Quit && steadyNow() - lastCallback.load() > nanosOf(stallAtEnd)) {
                // At the end, a device that has not asked for samples for a while is caught in
                // a write that may never return: closing it would wait as long. It is left as
                // it is.
                if (reason.empty()) reason = noSound("the audio device stopped taking sound");
                gone.store(true);
                phase = Phase::Gone;
                leftOpen = true;
                stalled = true;
                break;
            }
            if (outcome == Watch::Lost) {
                // Whether or not it took a sample: a device that said it had played what it was
                // given (a write into a full disk's buffer) may not have. In silence nothing
                // was missed; it opens again when sound comes.
                if (quietSince.load() < 0 || count > 0) {
                    lost = true;
                    reason = noSound("the audio device stopped");
                }
            }
            phase = Phase::Closing;
            lock.unlock();
            closeDevice();
            lock.lock();
            phase = Phase::Closed;
            if (outcome == Watch::Lost) {
                awaitReopen(lock);
            } else {
                // Nothing runs now until sound comes again.
                changed.wait(lock, [&] { return quit || count > 0; });
            }
        }
        if (phase != Phase::Gone) phase = Phase::Closed;
    }
    if (sdl != nullptr && !stalled) {
        sys::QuietStderr quiet;
        sdl->QuitSubSystem(SDL_INIT_AUDIO);
        // Nothing else in the program uses SDL: let it free its hints and the like too.
        if (sdl->WasInit(SDL_INIT_EVERYTHING) == 0) sdl->Quit();
    }
    {
        std::lock_guard lock(mutex);
        if (sdl == nullptr || phase == Phase::NotStarted || phase == Phase::Opening) phase = Phase::Gone;
        answered = true;
    }
    changed.notify_all();
}

SdlAudio::SdlAudio(const console::Clock& clock, Settings settings) : state_(std::make_shared<State>(clock, settings)) {
    sys::programStderr();  // kept here, before the device thread first borrows fd 2
}

int programStderr() { return sys::programStderr(); }

SdlAudio::~SdlAudio() { finish(std::chrono::milliseconds(150)); }

void SdlAudio::start() {
    if (thread_.joinable() || finished_) return;
    {
        std::lock_guard lock(state_->mutex);
        state_->phase = State::Phase::Opening;
    }
    // Signals belong to the main thread: this thread and the device's, which SDL starts from
    // it, inherit a mask that blocks them all.
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    // The thread holds the state too: if it is ever left behind, what it uses stays alive.
    thread_ = std::thread([state = state_] { state->run(); });
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

bool SdlAudio::finish(std::chrono::milliseconds limit) {
    if (finished_) return true;
    finished_ = true;
    if (!thread_.joinable()) return true;
    State& s = *state_;
    bool answered = false;
    bool stalled = false;
    {
        std::unique_lock lock(s.mutex);
        s.quit = true;
        s.changed.notify_all();
        answered = s.changed.wait_for(lock, limit, [&] { return s.answered; });
        stalled = s.leftOpen;
        if (!answered && s.reason.empty()) {
            s.reason = noSound(s.phase == State::Phase::Opening ? "the audio device did not open"
                                                                : "the audio device stopped answering");
        }
    }
    if (answered) {
        thread_.join();
    } else {
        thread_.detach();
        sys::QuietStderr::restoreNow();
    }
    if (stalled) {
        // SDL's own thread still holds the state as its callback's; it must outlive it.
        static auto* abandoned = new std::vector<std::shared_ptr<State>>;
        abandoned->push_back(state_);
    }
    return answered && !stalled;
}

std::string SdlAudio::unavailableReason() const {
    std::lock_guard lock(state_->mutex);
    return state_->reason;
}

void SdlAudio::play(const console::SoundEntry& entry, const console::SoundStart& start) {
    State& s = *state_;
    bool wake = false;
    {
        std::lock_guard lock(s.mutex);
        if (s.phase == State::Phase::Gone) return;
        if (s.count == inboxSize) {
            s.head = (s.head + 1) % inboxSize;  // long over by now
            --s.count;
        }
        s.inbox[(s.head + s.count) % inboxSize] = {entry, start};
        ++s.count;
        wake = s.phase == State::Phase::Closed;
    }
    if (wake) s.changed.notify_all();
}

void SdlAudio::stopNow() {
    std::lock_guard lock(state_->mutex);
    state_->count = 0;
    state_->stopPending = true;
}

console::Nanos SdlAudio::latency() const {
    const State& s = *state_;
    std::lock_guard lock(s.mutex);
    switch (s.phase) {
        case State::Phase::Open: return s.lag.load() + s.deviceLatency;
        case State::Phase::Opening:
        case State::Phase::Closing:
        case State::Phase::Closed:
            // Sound still to come starts once the device is (re)opened, at most this late.
            return s.count > 0 ? Synth::maxLag + s.deviceLatency : 0;
        case State::Phase::NotStarted:
        case State::Phase::Gone: break;
    }
    return 0;
}

}  // namespace front_ends::audio
