#include "platform/audio/sdl_output.h"

#include <gtest/gtest.h>

#include "signal_analysis.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/synth.h"

// SDL_InitSubSystem keeps a few hundred bytes that even SDL_Quit does not return; they are
// SDL's, so a leak-checking build of these tests should not report them.
extern "C" const char* __lsan_default_suppressions() { return "leak:libSDL2"; }

namespace platform::audio {
namespace {

using namespace std::chrono_literals;
using console::SoundEntry;

// Real time, as the game has it.
class SteadyTestClock final : public console::Clock {
public:
    console::Nanos now() const override {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    bool waitUntil(console::Nanos t) override {
        std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::nanoseconds(t)));
        return true;
    }
};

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

// Drains on another thread; if that has not finished within `limit`, interrupts the queue so
// that a hang fails the test instead of stalling it. True if the drain finished by itself.
bool drainsWithin(console::SoundQueue& queue, std::chrono::seconds limit) {
    auto done = std::async(std::launch::async, [&] { return queue.drain(); });
    if (done.wait_for(limit) == std::future_status::ready) return done.get();
    queue.interrupt();
    done.get();
    return false;
}

class SdlAudioDevice : public testing::Test {
protected:
    void useDriver(const char* driver, const std::string& file) {
        setenv("SDL_AUDIODRIVER", driver, 1);
        setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    }
    // Gives the background open time to finish (generously: sanitizer builds are slow);
    // skips if this SDL has no disk driver.
    void startOrSkip(SdlAudio& audio, bool mustOpen = true) {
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
        SdlAudio audio(queue, 50);
        startOrSkip(audio);
        if (IsSkipped()) return;
        for (const SoundEntry& n : notes) ASSERT_TRUE(queue.append(n));
        ASSERT_TRUE(drainsWithin(queue, 10s));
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
        EXPECT_NEAR(static_cast<std::int64_t>(spans[k].last - spans[k].first + 1), sounding + Synth::rampFrames, 2) << k;
        const double hz = zeroCrossingHz(x, spans[k].first + 200, spans[k].last - 200);
        EXPECT_NEAR(hz / Synth::pitchHz(notes[k].divisor) - 1.0, 0.0, 1e-4) << k;
        ticks += notes[k].totalTicks();
    }
    // The drain waited for the last note to reach the device: the file holds all of it.
    EXPECT_GE(static_cast<std::int64_t>(x.size()), origin + noteTicksToFrames(ticks));
}

TEST_F(SdlAudioDevice, DeviceLostMidTuneHandsTheRestToTheClock) {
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
        SdlAudio audio(queue, 50);
        startOrSkip(audio);
        if (!IsSkipped()) {
            for (int i = 0; i < 8; ++i) ASSERT_TRUE(queue.append({2712, 100, 10}));
            EXPECT_TRUE(drainsWithin(queue, 10s));
        }
    }
    reader.join();
    std::remove(fifo.c_str());
    EXPECT_TRUE(heard || IsSkipped());
}

TEST_F(SdlAudioDevice, DeviceLostBeforeAnyNoteSaysWhy) {
    // Writes to /dev/full fail, which SDL takes for a device that went away.
    useDriver("disk", "/dev/full");
    console::SoundQueue queue(clock);
    SdlAudio audio(queue, 50);
    startOrSkip(audio, false);
    if (IsSkipped()) return;
    // A paused device is not watched, so the loss shows once there is something to play.
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(queue.append({2712, 60, 10}));
    EXPECT_TRUE(drainsWithin(queue, 10s));
    EXPECT_EQ(audio.unavailableReason().rfind("quobb: no sound: ", 0), 0u) << audio.unavailableReason();
}

TEST_F(SdlAudioDevice, FailedOpenSaysWhyAndLeavesTheClockPlaying) {
    useDriver("no_such_driver", "");
    console::VirtualClock virtualClock;
    console::SoundQueue queue(virtualClock);
    SdlAudio audio(queue, 50);
    audio.start();
    std::string reason;
    for (int i = 0; i < 200 && reason.empty(); ++i) {
        std::this_thread::sleep_for(10ms);
        reason = audio.unavailableReason();
    }
    EXPECT_EQ(reason.rfind("quobb: no sound: ", 0), 0u) << reason;
    EXPECT_GT(reason.size(), std::string("quobb: no sound: ").size());
    ASSERT_TRUE(queue.append({2712, 100, 0}));
    EXPECT_TRUE(drainsWithin(queue, 5s));
    EXPECT_GE(virtualClock.now(), console::noteTicksToNanos(100));
}

}  // namespace
}  // namespace platform::audio
