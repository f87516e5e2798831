// The --wav recording: one valid WAV file for the whole run, every entry the queue plays at
// its start on the game's clock, the silences between them, rendered exactly as the synth
// renders for a device.

#include "media/tone/wav_recorder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "console/sound_queue.h"
#include "game_harness.h"
#include "recording_output.h"
#include "signal_analysis.h"
#include "steady_test_clock.h"

namespace media::tone {
namespace {

using console::SoundEntry;
using testing_support::RecordingOutput;

std::string tempPath() {
    const auto dir = std::filesystem::temp_directory_path();
    return (dir / ("quobb-wav-" + std::to_string(::getpid()) + "-" +
                   testing::UnitTest::GetInstance()->current_test_info()->name() + ".wav"))
        .string();
}

std::uint32_t little(const std::vector<unsigned char>& b, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | b[at + static_cast<std::size_t>(i)];
    return v;
}

// The samples of a 48 kHz mono 16-bit PCM WAV file, after checking every field of its header.
std::vector<std::int16_t> readWav(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> b{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_GE(b.size(), 44u);
    if (b.size() < 44) return {};
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
    EXPECT_EQ(little(b, 4, 4), b.size() - 8);
    EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(little(b, 16, 4), 16u);     // format chunk size
    EXPECT_EQ(little(b, 20, 2), 1u);      // PCM
    EXPECT_EQ(little(b, 22, 2), 1u);      // mono
    EXPECT_EQ(little(b, 24, 4), 48000u);  // frames a second
    EXPECT_EQ(little(b, 28, 4), 96000u);  // bytes a second
    EXPECT_EQ(little(b, 32, 2), 2u);      // bytes a frame
    EXPECT_EQ(little(b, 34, 2), 16u);     // bits a sample
    EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
    EXPECT_EQ(little(b, 40, 4), b.size() - 44);
    std::vector<std::int16_t> x((b.size() - 44) / 2);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = static_cast<std::int16_t>(little(b, 44 + 2 * i, 2));
    return x;
}

std::int64_t frameOf(console::Nanos t) { return t * 48 / 1'000'000; }

std::unique_ptr<WavRecorder> openOrFail(const std::string& path, const console::Clock& clock,
                                        console::SoundOutput* alsoTo = nullptr,
                                        WavRecorder::Settings settings = {50, Voicing::Flat}) {
    std::string why;
    auto wav = WavRecorder::open(path, clock, settings, alsoTo, why);
    EXPECT_NE(wav, nullptr) << why;
    return wav;
}

// Given the whole winning game on the virtual clock (as with --fast), when it is recorded,
// then the one file holds every run the queue played, each starting at its time on the clock,
// with exact silence between runs, and lasts until the program's end.
TEST(WavRecording, TheWholeWinningGameIsOneFileOnTheGamesClock) {
    const std::string path = tempPath();
    testing_support::GameHarness h;
    RecordingOutput queueSaw(h.session.clock());
    auto wav = openOrFail(path, h.session.clock(), &queueSaw);
    ASSERT_NE(wav, nullptr);
    h.session.setSoundOutput(wav.get());
    std::ifstream keys(std::string(QUOBB_GOLDEN_DIR) + "/winning_game.keys");
    const std::string script{std::istreambuf_iterator<char>(keys), std::istreambuf_iterator<char>()};
    h.host.type(script);
    EXPECT_EQ(h.runProgram(), 0);
    const console::Nanos end = h.session.clock().now();
    EXPECT_EQ(wav->finish(), "");
    const auto x = readWav(path);
    std::filesystem::remove(path);

    ASSERT_FALSE(queueSaw.played().empty());
    EXPECT_GE(static_cast<std::int64_t>(x.size()), frameOf(end));
    EXPECT_LT(static_cast<std::int64_t>(x.size()), frameOf(end) + 48000);
    // 48 frames (1 ms) around the middle of each entry's sound hold sound, and around the
    // middle of its silence, and of every gap between runs, exact zeros.
    auto silentAround = [&x](std::int64_t f) {
        for (std::int64_t i = f - 24; i < f + 24; ++i) {
            if (x[static_cast<std::size_t>(i)] != 0) return false;
        }
        return true;
    };
    console::Nanos previousEnd = 0;
    int checked = 0;
    for (const auto& p : queueSaw.played()) {
        const console::Nanos at = p.start.at();
        const console::Nanos soundEnd = p.start.run + console::noteTicksToNanos(p.start.ticks + p.entry.soundTicks);
        const console::Nanos entryEnd = p.start.run + console::noteTicksToNanos(p.start.ticks + p.entry.totalTicks());
        const double hz = Synth::pitchHz(p.entry.divisor);
        if (p.entry.soundTicks >= 10 && hz > 20 && hz < 20000) {
            EXPECT_FALSE(silentAround(frameOf((at + soundEnd) / 2))) << "an entry at " << at << " ns is not heard";
        }
        if (p.entry.silentTicks >= 10) {
            EXPECT_TRUE(silentAround(frameOf((soundEnd + entryEnd) / 2)))
                << "the silence at " << soundEnd << " ns sounds";
        }
        if (at == 0 || at - previousEnd > 10 * console::nanosPerMilli) {
            if (at > 0) {
                EXPECT_TRUE(silentAround(frameOf((previousEnd + at) / 2))) << "the gap before " << at << " ns sounds";
            }
            // A run's fade in begins half a ramp before its edge (at the very start, where
            // it cannot, the run begins half a ramp late, as on a device).
            std::int64_t first = std::max<std::int64_t>(0, frameOf(at) - 2 * Synth::leadFrames);
            while (x[static_cast<std::size_t>(first)] == 0) ++first;
            EXPECT_NEAR(first, std::max<std::int64_t>(0, frameOf(at) - Synth::leadFrames), 2)
                << "the run at " << at << " ns";
        }
        previousEnd = entryEnd;
        ++checked;
    }
    EXPECT_GT(checked, 50);
}

// Given sound, a long wait on the clock, and sound again, then the file holds the silence
// between them, each run at its time.
TEST(WavRecording, SilenceBetweenRunsLastsAsLongAsOnTheClock) {
    const std::string path = tempPath();
    console::VirtualClock clock;
    clock.waitUntil(5'000'000'000);  // the recording starts at the clock's now, not its origin
    auto wav = openOrFail(path, clock);
    ASSERT_NE(wav, nullptr);
    console::SoundQueue queue(clock, wav.get());
    ASSERT_TRUE(queue.appendNow({2712, 100, 0}));
    clock.waitUntil(8'500'000'000);
    ASSERT_TRUE(queue.appendNow({1356, 100, 0}));
    clock.waitUntil(8'800'000'333);
    ASSERT_TRUE(queue.appendNow({1808, 100, 0}));
    clock.waitUntil(queue.drainedAt());
    EXPECT_EQ(wav->finish(), "");
    const auto x = readWav(path);
    std::filesystem::remove(path);
    const auto spans = audio_testing::soundingSpans(x, 48);
    ASSERT_EQ(spans.size(), 3u);
    EXPECT_EQ(spans[0].first, 0);  // half a ramp early: all that can be heard of it from frame 0
    EXPECT_EQ(spans[1].first, frameOf(3'500'000'000) - Synth::leadFrames);
    EXPECT_EQ(spans[2].first, frameOf(3'800'000'333) - Synth::leadFrames);
}

// Given the same entries, when the recorder and a synth rendering for a device each render
// them, then every sample is the same: one synth, one voicing, one volume.
TEST(WavRecording, SamplesAreTheSynthsOwnForEachVoicingAndVolume) {
    for (const WavRecorder::Settings settings :
         {WavRecorder::Settings{50, Voicing::Flat}, WavRecorder::Settings{50, Voicing::SmallSpeaker},
          WavRecorder::Settings{100, Voicing::SmallSpeaker}}) {
        const std::string path = tempPath();
        console::VirtualClock clock;
        console::SoundQueue queue(clock);
        auto wav = openOrFail(path, clock, nullptr, settings);
        ASSERT_NE(wav, nullptr);
        queue.setOutput(wav.get());
        Synth device(settings.volumePercent, settings.voicing);
        const std::vector<SoundEntry> notes{
            {2712, 175, 30}, {1356, 175, 30}, {10847, 175, 0}, {0, 50, 0}, {1808, 60, 30}};
        for (const SoundEntry& n : notes) {
            ASSERT_TRUE(queue.appendNow(n));
        }
        clock.waitUntil(queue.drainedAt());
        EXPECT_EQ(wav->finish(), "");
        const auto x = readWav(path);
        std::filesystem::remove(path);
        // The device's synth, given the same run, rendered from the same origin.
        std::int64_t ticks = 0;
        for (const SoundEntry& n : notes) {
            ASSERT_TRUE(device.play(n, {0, ticks}));
            ticks += n.totalTicks();
        }
        std::vector<std::int16_t> y(x.size());
        for (std::size_t at = 0; at < y.size(); at += 960) {
            device.render(y.data() + at, std::min<std::size_t>(960, y.size() - at),
                          static_cast<console::Nanos>(at / 960) * 20'000'000);
        }
        ASSERT_EQ(x.size(), y.size());
        std::size_t differing = 0;
        for (std::size_t i = 0; i < x.size(); ++i) differing += x[i] != y[i];
        EXPECT_EQ(differing, 0u) << settings.volumePercent;
        std::int16_t peak = 0;
        for (std::int16_t v : x) peak = std::max<std::int16_t>(peak, static_cast<std::int16_t>(std::abs(v)));
        EXPECT_GT(peak, 1000) << "nothing was recorded";
    }
}

// Given a recording with a device behind it, then the device gets every entry and every
// stop, and the queue waits for the device's latency.
TEST(WavRecording, HandsEverythingOnToTheDevice) {
    const std::string path = tempPath();
    console::VirtualClock clock;
    RecordingOutput device(clock);
    device.setLatency(70 * console::nanosPerMilli);
    auto wav = openOrFail(path, clock, &device);
    ASSERT_NE(wav, nullptr);
    console::SoundQueue queue(clock, wav.get());
    ASSERT_TRUE(queue.appendNow({2712, 100, 0}));
    ASSERT_TRUE(queue.appendNow({1356, 100, 0}));
    queue.stopNow();
    EXPECT_EQ(device.played().size(), 2u);
    EXPECT_EQ(device.stops(), 1);
    EXPECT_EQ(wav->latency(), 70 * console::nanosPerMilli);
    EXPECT_EQ(wav->finish(), "");
    std::filesystem::remove(path);
}

// Given a stop in the middle of a note, then the recording falls silent there, as the device.
TEST(WavRecording, AStopSilencesTheRecordingAtItsTime) {
    const std::string path = tempPath();
    console::VirtualClock clock;
    auto wav = openOrFail(path, clock);
    ASSERT_NE(wav, nullptr);
    console::SoundQueue queue(clock, wav.get());
    ASSERT_TRUE(queue.appendNow({2712, 5000, 0}));  // about 9 s
    clock.waitUntil(2'000'000'000);
    queue.stopNow();
    clock.waitUntil(3'000'000'000);
    EXPECT_EQ(wav->finish(), "");
    const auto x = readWav(path);
    std::filesystem::remove(path);
    const auto spans = audio_testing::soundingSpans(x, 48);
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_NEAR(spans[0].last, frameOf(2'000'000'000), 3 * Synth::rampFrames);
    EXPECT_GE(static_cast<std::int64_t>(x.size()), frameOf(3'000'000'000));
}

using testing_support::SteadyTestClock;

// Given real time and one long note handed over at the start, then the file keeps up with the
// clock without another call (a header that counts what is there, the note in it), a stop
// silences it at its time, and the finished file ends at the clock's time at the finish.
TEST(WavRecording, InRealTimeTheFileKeepsUpWithTheClockOnItsOwn) {
    const std::string path = tempPath();
    SteadyTestClock clock;
    auto wav = openOrFail(path, clock, nullptr, {.volumePercent = 50, .voicing = Voicing::Flat, .realTime = true});
    ASSERT_NE(wav, nullptr);
    const console::Nanos start = clock.now();
    console::SoundQueue queue(clock, wav.get());
    ASSERT_TRUE(queue.appendNow({2712, 5000, 0}));  // about 9 s
    // Generous bounds: a loaded machine or a sanitizer may hold the thread a while. Read as
    // a player would while it is written: the samples the header counts.
    std::vector<unsigned char> b;
    std::uint32_t counted = 0;
    for (int i = 0; i < 500 && counted < 48000; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::ifstream in(path, std::ios::binary);
        b.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        counted = b.size() >= 44 ? little(b, 40, 4) : 0;
    }
    ASSERT_GE(counted, 48000u) << "the file did not keep up: half a second is not counted";
    ASSERT_GE(b.size(), 44 + counted);
    std::vector<std::int16_t> x(counted / 2);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = static_cast<std::int16_t>(little(b, 44 + 2 * i, 2));
    EXPECT_EQ(audio_testing::soundingSpans(x, 48).size(), 1u) << "the note is not in it";
    // The stop's time is read on either side of it: a busy machine may hold this thread
    // between the two, and the stop takes its time from the clock inside.
    const console::Nanos stopping = clock.now();
    queue.stopNow();
    const console::Nanos stopped = clock.now();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const console::Nanos end = clock.now();
    EXPECT_EQ(wav->finish(), "");
    x = readWav(path);
    std::filesystem::remove(path);
    const auto spans = audio_testing::soundingSpans(x, 48);
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_GE(spans[0].last + 3 * Synth::rampFrames, frameOf(stopping - start));
    // The recorder's thread renders the stop when it next runs, which a busy machine may hold
    // back; a stop not rendered at all would leave the note sounding its whole 9 s.
    EXPECT_LE(spans[0].last, frameOf(stopped - start) + 48000 / 5);
    EXPECT_NEAR(static_cast<double>(x.size()), static_cast<double>(frameOf(end - start)), 48000 / 10);
}

// Given a pipe for a file (a player's `--wav >(encoder)`), then the stream is the same
// samples, after a header that cannot know its length and says the largest.
TEST(WavRecording, APipeGetsTheWholeStream) {
    const std::string fifo = tempPath();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::vector<unsigned char> got;
    std::thread reader([&] {
        std::ifstream in(fifo, std::ios::binary);
        got.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    });
    console::VirtualClock clock;
    {
        auto wav = openOrFail(fifo, clock);
        ASSERT_NE(wav, nullptr);
        console::SoundQueue queue(clock, wav.get());
        ASSERT_TRUE(queue.appendNow({2712, 1000, 0}));  // about 1.7 s: the sizes would be put right once
        clock.waitUntil(queue.drainedAt());
        EXPECT_EQ(wav->finish(), "");
    }
    reader.join();
    std::filesystem::remove(fifo);
    ASSERT_GT(got.size(), 44u);
    EXPECT_EQ(std::string(got.begin(), got.begin() + 4), "RIFF");
    // Even, whole frames, and a RIFF chunk that holds it.
    EXPECT_EQ(little(got, 40, 4), 0xFFFFFFDAu);
    EXPECT_EQ(little(got, 4, 4), 0xFFFFFFFEu);
    const auto frames = static_cast<std::int64_t>(got.size() - 44) / 2;
    EXPECT_GE(frames, frameOf(console::noteTicksToNanos(1000)));
    EXPECT_LT(frames, frameOf(console::noteTicksToNanos(1000)) + 48000 / 10);
}

// Files that cannot be written: a clear line naming the file, at the open or at the end.
TEST(WavRecording, AFileThatCannotBeWrittenSaysWhy) {
    console::VirtualClock clock;
    std::string why;
    EXPECT_EQ(WavRecorder::open("/nonexistent-dir/x.wav", clock, {}, nullptr, why), nullptr);
    EXPECT_EQ(why, "quobb: --wav /nonexistent-dir/x.wav: No such file or directory");

    auto full = WavRecorder::open("/dev/full", clock, {}, nullptr, why);
    if (full == nullptr) {
        // The header itself could not be written.
        EXPECT_EQ(why, "quobb: --wav /dev/full: No space left on device");
        return;
    }
    console::SoundQueue queue(clock, full.get());
    ASSERT_TRUE(queue.appendNow({2712, 1000, 0}));
    clock.waitUntil(queue.drainedAt());
    EXPECT_EQ(full->finish(), "quobb: --wav /dev/full: No space left on device");
}

}  // namespace
}  // namespace media::tone
