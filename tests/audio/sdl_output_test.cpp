#include "front_ends/audio/sdl_output.h"

#include <gtest/gtest.h>

#include "signal_analysis.h"
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <future>
#include <iterator>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "system/sdl_library.h"
#include "media/tone/synth.h"
#include "sound_feed.h"
#include "steady_test_clock.h"

// SDL_InitSubSystem keeps a few hundred bytes that even SDL_Quit does not return; they are
// SDL's, so a leak-checking build of these tests should not report them.
extern "C" const char* __lsan_default_suppressions() { return "leak:libSDL2"; }

namespace front_ends::audio {
namespace {

using namespace std::chrono_literals;
using console::SoundEntry;
using media::tone::frameRate;
using media::tone::noteTicksToFrames;
using media::tone::Synth;
using testing_support::appendWhenRoom;

using testing_support::SteadyTestClock;

std::string tempPath() {
    std::string path = testing::TempDir() + "quobb_audio_XXXXXX";
    const int fd = mkstemp(path.data());
    if (fd >= 0) close(fd);
    return path;
}

std::vector<std::int16_t> readSamples(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::int16_t> samples(bytes.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const auto lo = static_cast<unsigned char>(bytes[2 * i]);
        const auto hi = static_cast<unsigned char>(bytes[2 * i + 1]);
        // The device format is the host's byte order; this host is little-endian.
        samples[i] = static_cast<std::int16_t>(lo | (hi << 8));
    }
    return samples;
}

std::vector<audio_testing::Span> soundingSpans(const std::vector<std::int16_t>& x) {
    return audio_testing::soundingSpans(x, 16);
}
double zeroCrossingHz(const std::vector<std::int16_t>& x, std::size_t from, std::size_t to) {
    return audio_testing::zeroCrossingHz(x, from, to, static_cast<double>(frameRate));
}

SdlAudio::Settings flatAt50() { return {.volumePercent = 50, .voicing = Voicing::Flat}; }

class SdlAudioDevice : public testing::Test {
protected:
    void useDriver(const char* driver, const std::string& file) {
        setenv("SDL_AUDIODRIVER", driver, 1);
        setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    }
    // Gives the background open time to finish (generously: sanitizer builds are slow);
    // skips if this SDL has no disk driver.
    void startOrSkip(SdlAudio& audio, console::SoundQueue& queue, bool mustOpen = true) {
        queue.setOutput(&audio);
        audio.start();
        std::this_thread::sleep_for(1s);
        const std::string reason = audio.unavailableReason();
        if (reason.find("not available") != std::string::npos) GTEST_SKIP() << "SDL disk driver missing: " << reason;
        if (mustOpen) {
            ASSERT_EQ(reason, "");
        }
    }
    SteadyTestClock clock;
};

TEST_F(SdlAudioDevice, DiskDriverRecordsTheQueuedNotes) {
    const std::string file = tempPath();
    useDriver("disk", file);
    const std::vector<SoundEntry> notes{{2712, 175, 30}, {1356, 175, 30}, {1808, 175, 30}};
    console::SoundQueue queue(clock);
    {
        SdlAudio audio(clock, flatAt50());
        startOrSkip(audio, queue);
        if (IsSkipped()) return;
        for (const SoundEntry& n : notes) ASSERT_TRUE(queue.appendNow(n));
        ASSERT_TRUE(clock.waitUntil(queue.drainedAt()));
        EXPECT_TRUE(audio.finish(1s));
    }
    const auto x = readSamples(file);
    std::remove(file.c_str());

    const auto spans = soundingSpans(x);
    ASSERT_EQ(spans.size(), notes.size());
    std::int64_t ticks = 0;
    const auto origin = static_cast<std::int64_t>(spans[0].first);
    for (std::size_t k = 0; k < notes.size(); ++k) {
        // One run: the starts keep the tick grid, and each note sounds for its ticks plus a fade.
        EXPECT_NEAR(static_cast<std::int64_t>(spans[k].first) - origin, noteTicksToFrames(ticks), 1) << k;
        const std::int64_t sounding = noteTicksToFrames(ticks + notes[k].soundTicks) - noteTicksToFrames(ticks);
        EXPECT_NEAR(static_cast<std::int64_t>(spans[k].last - spans[k].first + 1), sounding + Synth::rampFrames, 2)
            << k;
        const double hz = zeroCrossingHz(x, spans[k].first + 200, spans[k].last - 200);
        EXPECT_NEAR(hz / Synth::pitchHz(notes[k].divisor) - 1.0, 0.0, 1e-4) << k;
        ticks += notes[k].totalTicks();
    }
    // The drain waited for the last note to reach the device: the file holds all of it.
    EXPECT_GE(static_cast<std::int64_t>(x.size()), origin + noteTicksToFrames(ticks));
}

TEST_F(SdlAudioDevice, DeviceLostMidTuneLeavesTheClockPlaying) {
    // The "device" is a pipe whose reader goes away once the tune has begun: the next write
    // fails (EPIPE, since the audio threads block SIGPIPE), which SDL takes for a lost device.
    const std::string fifo = tempPath();
    std::remove(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::atomic<bool> heard{false};
    std::thread reader([&] {
        const int fd = open(fifo.c_str(), O_RDONLY);
        std::int16_t buffer[1024];
        std::size_t afterSound = 0;
        while (afterSound < 20000) {
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n <= 0) break;
            const auto samples = static_cast<std::size_t>(n) / 2;
            if (heard) afterSound += samples;
            for (std::size_t i = 0; i < samples && !heard; ++i) heard = buffer[i] != 0;
        }
        close(fd);
    });
    useDriver("disk", fifo);
    console::SoundQueue queue(clock);
    {
        SdlAudio audio(clock, flatAt50());
        startOrSkip(audio, queue);
        if (!IsSkipped()) {
            const console::Nanos before = clock.now();
            for (int i = 0; i < 8; ++i) ASSERT_TRUE(queue.appendNow({2712, 100, 10}));
            EXPECT_TRUE(clock.waitUntil(queue.drainedAt()));
            EXPECT_LT(clock.now() - before, console::noteTicksToNanos(8 * 110) + 500 * console::nanosPerMilli);
        }
        queue.setOutput(nullptr);
    }
    reader.join();
    std::remove(fifo.c_str());
    EXPECT_TRUE(heard || IsSkipped());
}

TEST_F(SdlAudioDevice, DeviceLostBeforeAnyNoteSaysWhy) {
    // Writes to /dev/full fail, which SDL takes for a device that went away.
    useDriver("disk", "/dev/full");
    SdlAudio audio(clock, flatAt50());
    console::SoundQueue queue(clock);
    startOrSkip(audio, queue, false);
    if (IsSkipped()) return;
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(queue.appendNow({2712, 60, 10}));
    EXPECT_TRUE(clock.waitUntil(queue.drainedAt()));
    EXPECT_TRUE(audio.finish(1s));
    EXPECT_EQ(audio.unavailableReason().rfind("quobb: no sound: ", 0), 0u) << audio.unavailableReason();
}

TEST_F(SdlAudioDevice, DeviceThatTakesNoSampleOfTheMusicSaysWhy) {
    // The music is waiting when the device opens, so its very first buffer holds sound; the
    // writes SDL makes of it into /dev/full's stdio buffer seem to succeed at first.
    useDriver("disk", "/dev/full");
    SdlAudio audio(clock, flatAt50());
    console::SoundQueue queue(clock, &audio);
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(queue.appendNow({2712, 60, 10}));
    audio.start();
    EXPECT_TRUE(clock.waitUntil(queue.drainedAt()));
    // The device is found lost when it is next looked at, on a busy machine well after the
    // music is over: what it said then is what counts.
    const auto limit = std::chrono::steady_clock::now() + 10s;
    while (audio.unavailableReason().empty() && std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(audio.finish(1s));
    if (audio.unavailableReason().find("not available") != std::string::npos) GTEST_SKIP() << "no disk driver";
    EXPECT_EQ(audio.unavailableReason(), "quobb: no sound: the audio device stopped");
}

namespace {

// Reads a FIFO that the disk driver writes, noting when each open of the device began and
// ended and when each sample would be heard (the driver writes a buffer, then waits for as
// long as it lasts, so a buffer's first sample is heard as it arrives).
class FifoListener {
public:
    struct Session {
        std::vector<std::int16_t> samples;
        console::Nanos firstArrival = 0;
        console::Nanos firstSoundAt = -1;  // when its first non-zero sample was heard
        bool ended = false;
    };

    FifoListener(std::string path, const console::Clock& clock) : path_(std::move(path)), clock_(clock) {
        if (::pipe(stop_) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
        thread_ = std::thread([this] { run(); });
    }
    ~FifoListener() {
        // The stop pipe wakes the reader wherever it waits: it never blocks outside poll().
        const char stop = 0;
        while (::write(stop_[1], &stop, 1) < 0 && errno == EINTR) {}
        thread_.join();
        ::close(stop_[0]);
        ::close(stop_[1]);
    }
    std::vector<Session> sessions() {
        std::lock_guard lock(mutex_);
        return sessions_;
    }

private:
    void run() {
        for (;;) {
            // Opened without waiting for a writer, so that only poll() waits.
            const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK);
            if (fd < 0) return;
            const bool stopped = readSession(fd);
            ::close(fd);
            if (stopped) return;
        }
    }
    // Reads what one open of the device writes, until it closes (false) or the stop pipe
    // says to stop (true). A fresh read end polls as hung up only once a writer has come and
    // gone, so the wait before the device opens is a plain wait.
    bool readSession(int fd) {
        bool started = false;
        std::int16_t buffer[1024];
        for (;;) {
            pollfd fds[2] = {{fd, POLLIN, 0}, {stop_[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return true;
            }
            if (fds[1].revents != 0) return true;
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0) {
                if (errno == EAGAIN || errno == EINTR) continue;
                return true;
            }
            const console::Nanos now = clock_.now();
            std::lock_guard lock(mutex_);
            if (!started) sessions_.push_back({});
            started = true;
            Session& s = sessions_.back();
            if (n == 0) {
                s.ended = true;
                return false;
            }
            if (s.samples.empty()) s.firstArrival = now;
            for (std::size_t i = 0; i < static_cast<std::size_t>(n) / 2; ++i) {
                if (buffer[i] != 0 && s.firstSoundAt < 0)
                    s.firstSoundAt = now + static_cast<console::Nanos>(i) * 1'000'000'000 / frameRate;
                s.samples.push_back(buffer[i]);
            }
        }
    }
    std::string path_;
    const console::Clock& clock_;
    int stop_[2] = {-1, -1};
    std::mutex mutex_;
    std::vector<Session> sessions_;
    std::thread thread_;
};

}  // namespace

TEST_F(SdlAudioDevice, SilentDeviceClosesAndTheNextNoteReopensItPromptly) {
    const std::string fifo = tempPath();
    std::remove(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    useDriver("disk", fifo);
    std::vector<FifoListener::Session> sessions;
    console::Nanos asked = 0;
    const std::vector<SoundEntry> notes{{2712, 100, 0}, {1356, 100, 20}, {1808, 100, 0}};
    {
        FifoListener listener(fifo, clock);
        SdlAudio audio(clock, flatAt50());
        console::SoundQueue queue(clock, &audio);
        startOrSkip(audio, queue);
        if (IsSkipped()) return;
        ASSERT_TRUE(queue.appendNow({2712, 100, 0}));
        ASSERT_TRUE(clock.waitUntil(queue.drainedAt()));
        // Silent from here: the device closes after a while.
        const auto limit = std::chrono::steady_clock::now() + SdlAudio::quietClose + 2s;
        while (std::chrono::steady_clock::now() < limit &&
               (listener.sessions().empty() || !listener.sessions().back().ended)) {
            std::this_thread::sleep_for(10ms);
        }
        ASSERT_TRUE(!listener.sessions().empty() && listener.sessions().back().ended)
            << "the device stayed open in silence";
        asked = clock.now();
        for (const SoundEntry& n : notes) ASSERT_TRUE(queue.appendNow(n));
        ASSERT_TRUE(clock.waitUntil(queue.drainedAt()));
        EXPECT_TRUE(audio.finish(1s));
        queue.setOutput(nullptr);
        sessions = listener.sessions();
    }
    std::remove(fifo.c_str());
    ASSERT_GE(sessions.size(), 2u);
    const FifoListener::Session& again = sessions[1];
    ASSERT_GE(again.firstSoundAt, 0) << "nothing was heard after the silence";
    RecordProperty("first_note_after_silence_us", std::to_string((again.firstSoundAt - asked) / 1000));
    // Promptly: well within what the synth still starts in full (the figure itself, some 43 ms
    // through this driver, almost all of it the driver's own first buffer, is a measurement).
    EXPECT_LT(again.firstSoundAt - asked, Synth::maxLag) << "the first note after the silence came late";
    // After it, every edge of the run is exact.
    const auto spans = soundingSpans(again.samples);
    ASSERT_EQ(spans.size(), 2u);  // the first two notes are one sound; then a gap, then the third
    EXPECT_NEAR(spans[0].last - spans[0].first + 1, noteTicksToFrames(200) + Synth::rampFrames, 2);
    EXPECT_NEAR(spans[1].first - spans[0].first, noteTicksToFrames(220), 1);
}

TEST_F(SdlAudioDevice, DeviceThatPausesIsWaitedForAndPlaysOnInStepWithTheClock) {
    // The "device" is a pipe of one page whose reader stops reading for 1.5 s once the tune
    // has begun: the driver's write blocks, and nothing is asked of the output meanwhile.
    const std::string fifo = tempPath();
    std::remove(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Piece {
        console::Nanos arrived;
        std::size_t end;  // samples read so far
    };
    std::vector<std::int16_t> samples;
    std::vector<Piece> pieces;
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        const int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        if (fd < 0) return;
        fcntl(fd, F_SETPIPE_SZ, 4096);
        bool paused = false;
        console::Nanos soundAt = -1;
        std::int16_t buffer[1024];
        while (!stop) {
            if (!paused && soundAt >= 0 && clock.now() - soundAt > 300 * console::nanosPerMilli) {
                paused = true;
                std::this_thread::sleep_for(1500ms);
            }
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n <= 0) {
                if (n == 0) std::this_thread::sleep_for(5ms);
                continue;
            }
            const console::Nanos now = clock.now();
            for (std::size_t i = 0; i < static_cast<std::size_t>(n) / 2; ++i) {
                if (soundAt < 0 && buffer[i] != 0) soundAt = now;
                samples.push_back(buffer[i]);
            }
            pieces.push_back({now, samples.size()});
        }
        close(fd);
    });
    useDriver("disk", fifo);
    // Eight notes of 320 ticks (550 ms), alternating in pitch.
    std::vector<SoundEntry> notes;
    for (int k = 0; k < 8; ++k) notes.push_back({k % 2 == 0 ? 2712u : 1356u, 300, 20});
    console::Nanos run = 0;
    std::string reason;
    {
        SdlAudio audio(clock, flatAt50());
        console::SoundQueue queue(clock);
        startOrSkip(audio, queue);
        if (!IsSkipped()) {
            run = clock.now();
            for (const SoundEntry& n : notes) ASSERT_TRUE(queue.appendNow(n));
            EXPECT_TRUE(clock.waitUntil(queue.drainedAt()));
            EXPECT_TRUE(audio.finish(1s));
            reason = audio.unavailableReason();
        }
        queue.setOutput(nullptr);
    }
    stop = true;
    reader.join();
    std::remove(fifo.c_str());
    if (IsSkipped()) return;
    EXPECT_EQ(reason, "") << "a device that paused was given up on";

    // When each sample was heard: a piece's arrival, less what came after the sample in it.
    // The device plays on in real time, so any of the pieces of the next 100 ms dates it as
    // well; a reader that a busy machine held a moment dates it late, so the earliest counts.
    auto heardAt = [&](std::size_t i) {
        console::Nanos best = -1;
        for (const Piece& p : pieces) {
            if (p.end <= i) continue;
            if (p.end > i + frameRate / 10 && best >= 0) break;
            const console::Nanos at = p.arrived - static_cast<console::Nanos>(p.end - i) * 1'000'000'000 / frameRate;
            if (best < 0 || at < best) best = at;
        }
        return best;
    };
    // The notes that begin after the pause begin at their time on the clock, in their pitch:
    // the tune went on in step, and what fell due meanwhile was not played late.
    const auto spans = soundingSpans(samples);
    ASSERT_FALSE(spans.empty());
    const console::Nanos pausedFrom =
        heardAt(static_cast<std::size_t>(spans.front().first)) + 300 * console::nanosPerMilli;
    int after = 0;
    for (const auto& span : spans) {
        const console::Nanos at = heardAt(static_cast<std::size_t>(span.first));
        if (at < pausedFrom + 1600 * console::nanosPerMilli || span.last - span.first < 4800) continue;
        const std::int64_t ticks = (at - run) * console::timerHz / (console::countsPerNoteTick * 1'000'000'000LL);
        const std::size_t k = static_cast<std::size_t>((ticks + 160) / 320);  // the nearest note start
        ASSERT_LT(k, notes.size());
        // The synth itself runs up to maxLag behind a device that asked late before it joins
        // the clock, and a busy machine delays the driver's thread a little more; the fault is
        // a note late by the whole pause. That shows in the pitch below: the 1.5 s pause is
        // nearly three notes, so a tune that went on late lands on a note of the other pitch.
        EXPECT_NEAR(static_cast<double>(at - run - console::noteTicksToNanos(320 * static_cast<std::int64_t>(k))), 0.0,
                    static_cast<double>(Synth::maxLag + 50 * console::nanosPerMilli))
            << "note " << k;
        const double hz = zeroCrossingHz(samples, span.first + 200, span.first + 2400);
        EXPECT_NEAR(hz / Synth::pitchHz(notes[k].divisor) - 1.0, 0.0, 1e-3) << "note " << k;
        ++after;
    }
    EXPECT_GE(after, 2) << "too little was heard after the pause";
}

TEST_F(SdlAudioDevice, FailedOpenSaysWhyAndLeavesTheClockPlaying) {
    useDriver("no_such_driver", "");
    console::VirtualClock virtualClock;
    SdlAudio audio(virtualClock, flatAt50());
    console::SoundQueue queue(virtualClock, &audio);
    audio.start();
    std::string reason;
    for (int i = 0; i < 200 && reason.empty(); ++i) {
        std::this_thread::sleep_for(10ms);
        reason = audio.unavailableReason();
    }
    EXPECT_EQ(reason.rfind("quobb: no sound: ", 0), 0u) << reason;
    EXPECT_GT(reason.size(), std::string("quobb: no sound: ").size());
    ASSERT_TRUE(queue.appendNow({2712, 100, 0}));
    EXPECT_TRUE(virtualClock.waitUntil(queue.drainedAt()));
    EXPECT_EQ(virtualClock.now(), console::noteTicksToNanos(100));  // no latency for a device that is not there
}

TEST_F(SdlAudioDevice, MissingLibrarySaysWhyAndLeavesTheClockPlaying) {
    // SDL2 is loaded once per process; a test run before this one in the same process may have.
    if (dlopen(sys::SdlLibrary::defaultName, RTLD_NOW | RTLD_NOLOAD) != nullptr) GTEST_SKIP() << "SDL2 already loaded";
    console::VirtualClock virtualClock;
    SdlAudio audio(virtualClock, {.volumePercent = 50, .voicing = Voicing::Flat, .library = "libSDL2-none.so.0"});
    console::SoundQueue queue(virtualClock, &audio);
    audio.start();
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(appendWhenRoom(queue, virtualClock, {2712, 100, 0}));
    EXPECT_TRUE(virtualClock.waitUntil(queue.drainedAt()));
    EXPECT_TRUE(audio.finish(1s));
    // At most the allowance for a device still opening when the last note was handed over.
    EXPECT_GE(virtualClock.now(), console::noteTicksToNanos(40 * 100));
    EXPECT_LE(virtualClock.now(), console::noteTicksToNanos(40 * 100) + Synth::maxLag + 100 * console::nanosPerMilli);
    const std::string reason = audio.unavailableReason();
    EXPECT_EQ(reason.rfind("quobb: no sound: ", 0), 0u) << reason;
    EXPECT_NE(reason.find("libSDL2-none.so.0"), std::string::npos) << reason;
}

}  // namespace
}  // namespace front_ends::audio
