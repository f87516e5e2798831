#include "platform/audio/sdl_output.h"

#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "console/music.h"
#include "platform/audio/synth.h"

namespace platform::audio {

namespace {

using SteadyClock = std::chrono::steady_clock;

// 1024 frames (21 ms at 48 kHz): short enough that a tone starts promptly, long enough that
// a busy machine does not starve the device.
constexpr Uint16 bufferFrames = 1024;
// How often the control thread looks whether a playing device has gone away.
constexpr auto statusInterval = std::chrono::milliseconds(100);
// Added to the buffers' own length when waiting for the last sample to leave the device.
constexpr auto heardMargin = std::chrono::milliseconds(20);

void discardLog(void*, int, SDL_LogPriority, const char*) {}

// Sends fd 2 to /dev/null while it lives: audio back ends print probing chatter there, which
// would land on the game's screen. Only used while the game itself writes nothing to stderr.
class QuietStderr {
public:
    QuietStderr() {
        saved_ = dup(STDERR_FILENO);
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
        if (null >= 0) close(null);
    }
    ~QuietStderr() {
        if (saved_ < 0) return;
        dup2(saved_, STDERR_FILENO);
        close(saved_);
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved_ = -1;
};

std::string noSound(const char* why) {
    return std::string("quobb: no sound: ") + (why != nullptr && *why != '\0' ? why : "the audio device could not be opened");
}

}  // namespace

// The device's callback is the queue's player; a control thread (the one that opened the
// device) pauses and resumes it and watches for its loss, so that neither the game thread
// nor the callback ever calls into SDL while the other may be holding what it waits for.
struct SdlAudio::Impl final : console::SoundOutput {
    Impl(console::SoundQueue& q, int volumePercent)
        : queue(q), synth([this](console::SoundEntry& e) { return take(e); }, volumePercent) {}

    void resume() override;
    void waitUntilHeard() override;
    void stopNow() override;

    void run();
    bool open();
    void control();
    bool take(console::SoundEntry& entry);
    void fill(std::int16_t* out, std::size_t frames);
    static void callback(void* self, Uint8* stream, int len);

    console::SoundQueue& queue;
    Synth synth;
    std::thread opener;

    mutable std::mutex mutex;
    std::condition_variable changed;
    // --- guarded by mutex ---
    std::string reason;
    bool shuttingDown = false;
    bool wantPaused = true;
    bool lost = false;
    bool renderedAll = true;  // every sample of what was taken has been rendered
    bool heardSome = false;
    SteadyClock::time_point heardBy{};  // the last rendered sample has left the device by then
    std::atomic<bool> stopped{false};
    // The queue has been told the device is gone; SDL may still call back, uselessly.
    std::atomic<bool> detached{false};
    // --- set once before the device runs ---
    SDL_AudioDeviceID device = 0;
    bool subsystemUp = false;
    bool attached = false;
    SteadyClock::duration latency{};
    // --- the callback's own ---
    bool reportedIdle = true;
    bool stopApplied = false;
};

bool SdlAudio::Impl::take(console::SoundEntry& entry) {
    if (stopped.load() || detached.load()) return false;
    if (!queue.takeNext(entry)) return false;
    bool wasPaused = false;
    {
        std::lock_guard lock(mutex);
        renderedAll = false;
        heardSome = true;
        wasPaused = wantPaused;
        wantPaused = false;
    }
    if (wasPaused) changed.notify_all();
    return true;
}

void SdlAudio::Impl::fill(std::int16_t* out, std::size_t frames) {
    if (detached.load()) {
        std::fill_n(out, frames, std::int16_t{0});
        return;
    }
    if (stopped.load() && !stopApplied) {
        synth.stop();
        stopApplied = true;
    }
    synth.render(out, frames);
    if (!synth.idle()) {
        reportedIdle = false;
        return;
    }
    if (reportedIdle) return;
    reportedIdle = true;
    {
        std::lock_guard lock(mutex);
        renderedAll = true;
        heardBy = SteadyClock::now() + latency;
        wantPaused = true;
    }
    changed.notify_all();
    queue.playerIdle();
    // An append made just before playerIdle saw a busy player and did not resume us; it
    // would wait forever on a paused device, so look once more (take unpauses).
    if (synth.poll()) reportedIdle = false;
}

void SdlAudio::Impl::callback(void* self, Uint8* stream, int len) {
    static_cast<Impl*>(self)->fill(reinterpret_cast<std::int16_t*>(stream),
                                   static_cast<std::size_t>(len) / sizeof(std::int16_t));
}

void SdlAudio::Impl::resume() {
    {
        std::lock_guard lock(mutex);
        wantPaused = false;
    }
    changed.notify_all();
}

void SdlAudio::Impl::waitUntilHeard() {
    std::unique_lock lock(mutex);
    auto over = [&] { return lost || shuttingDown || stopped.load(); };
    changed.wait(lock, [&] { return renderedAll || over(); });
    changed.wait_until(lock, heardBy, over);
}

void SdlAudio::Impl::stopNow() {
    {
        std::lock_guard lock(mutex);
        stopped.store(true);
    }
    changed.notify_all();
    // Once a callback under way has returned, none takes anything again.
    SDL_LockAudioDevice(device);
    SDL_UnlockAudioDevice(device);
    queue.playerIdle();
}

bool SdlAudio::Impl::open() {
    SDL_LogSetOutputFunction(discardLog, nullptr);
    SDL_LogSetAllPriority(SDL_LOG_PRIORITY_CRITICAL);
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "quobb");

    SDL_AudioSpec want{};
    want.freq = static_cast<int>(frameRate);
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = bufferFrames;
    want.callback = &Impl::callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    std::string failure;
    {
        QuietStderr quiet;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            failure = noSound(SDL_GetError());
        } else {
            subsystemUp = true;
            // No changes allowed: SDL converts to whatever the hardware takes.
            device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
            if (device == 0) failure = noSound(SDL_GetError());
        }
    }
    if (!failure.empty()) {
        std::lock_guard lock(mutex);
        reason = failure;
        return false;
    }
    // One buffer being filled and about one queued in the device.
    latency = std::chrono::duration_cast<SteadyClock::duration>(
                  std::chrono::duration<double>(2.0 * have.samples / have.freq)) +
              heardMargin;
    // The device opens paused, so the callback cannot yet race these.
    for (int octave = 0; octave <= 6; ++octave) {
        for (int semitone = 0; semitone < 12; ++semitone) synth.prepare(console::noteDivisor(semitone, octave));
    }
    return true;
}

void SdlAudio::Impl::control() {
    bool paused = true;
    std::unique_lock lock(mutex);
    while (!shuttingDown) {
        // A paused device plays nothing that could be lost, so only a playing one is watched:
        // an idle game costs no wake-ups at all.
        const auto due = [&] { return shuttingDown || wantPaused != paused; };
        if (paused) {
            changed.wait(lock, due);
        } else {
            changed.wait_for(lock, statusInterval, due);
        }
        if (shuttingDown) break;
        const bool want = wantPaused;
        lock.unlock();
        if (want != paused) {
            SDL_PauseAudioDevice(device, want ? 1 : 0);
            paused = want;
        }
        if (SDL_GetAudioDeviceStatus(device) == SDL_AUDIO_STOPPED) {
            {
                std::lock_guard guard(mutex);
                lost = true;
                if (!heardSome) reason = noSound("the audio device stopped");
            }
            changed.notify_all();
            // SDL keeps calling back on a lost device; make sure the callback is done with
            // the queue before the clock takes it over.
            detached.store(true);
            SDL_LockAudioDevice(device);
            SDL_UnlockAudioDevice(device);
            queue.outputLost();
            return;
        }
        lock.lock();
    }
}

void SdlAudio::Impl::run() {
    if (!open()) return;
    {
        std::lock_guard lock(mutex);
        if (shuttingDown) return;
    }
    queue.attachOutput(this);
    attached = true;
    control();
}

SdlAudio::SdlAudio(console::SoundQueue& queue, int volumePercent)
    : impl_(std::make_unique<Impl>(queue, volumePercent)) {}

SdlAudio::~SdlAudio() {
    Impl& s = *impl_;
    if (s.opener.joinable()) {
        {
            std::lock_guard lock(s.mutex);
            s.shuttingDown = true;
        }
        s.changed.notify_all();
        s.opener.join();
    }
    QuietStderr quiet;
    // Closing waits for the callback to return for good; then the queue may forget us.
    if (s.device != 0) SDL_CloseAudioDevice(s.device);
    if (s.attached && !s.detached.load()) s.queue.attachOutput(nullptr);
    if (s.subsystemUp) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    // Nothing else in the program uses SDL: let it free its hints and the like too.
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}

void SdlAudio::start() {
    if (impl_->opener.joinable()) return;
    // Signals belong to the main thread: this thread and the device's, which SDL starts from
    // it, inherit a mask that blocks them all.
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    impl_->opener = std::thread([this] { impl_->run(); });
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

std::string SdlAudio::unavailableReason() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->reason;
}

}  // namespace platform::audio
