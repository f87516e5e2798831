#include "media/tone/synth.h"

#include <gtest/gtest.h>

#include "signal_analysis.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <ostream>
#include <vector>

#include "console/music.h"
#include "media/tone/loudness.h"
#include "media/tone/speaker.h"

namespace media::tone {
namespace {

using console::SoundEntry;

constexpr double fs = static_cast<double>(frameRate);
constexpr std::int64_t lead = Synth::leadFrames;

// Hands `entries` to the synth as one run starting at `run` on the clock.
void playRun(Synth& synth, const std::vector<SoundEntry>& entries, console::Nanos run = 0) {
    std::int64_t ticks = 0;
    for (const SoundEntry& e : entries) {
        ASSERT_TRUE(synth.play(e, {run, ticks}));
        ticks += e.totalTicks();
    }
}

// Clock time of frame `frame` when frame 0 stands for time 0.
console::Nanos clockAt(std::int64_t frame) { return frame * 1'000'000'000 / frameRate; }

std::vector<float> renderList(const std::vector<SoundEntry>& entries, std::size_t frames, int volume = 50,
                              Voicing voicing = Voicing::Flat) {
    Synth synth(volume, voicing);
    playRun(synth, entries);
    std::vector<float> out(frames);
    synth.render(out.data(), frames, 0);
    return out;
}

std::int64_t framesOf(std::int64_t ticks) { return noteTicksToFrames(ticks); }

// The notes of the opening music: A, B, C, D, each from octave 6 down to 1, as half notes.
std::vector<SoundEntry> openingMusic() {
    std::vector<SoundEntry> notes;
    for (int semitone : {9, 11, 0, 2}) {
        for (int octave = 6; octave >= 1; --octave) notes.push_back({console::noteDivisor(semitone, octave), 510, 72});
    }
    return notes;
}

SoundEntry tone(double hz, std::uint32_t ticks) {
    return {static_cast<std::uint32_t>(std::lround(console::timerHz / hz)), ticks, 0};
}

// Runs of nonzero samples, split wherever at least `gap` zeros lie between them.
std::vector<audio_testing::Span> soundingSpans(const std::vector<float>& x) {
    return audio_testing::soundingSpans(x, 8);
}
double zeroCrossingHz(const std::vector<float>& x, std::size_t from, std::size_t to) {
    return audio_testing::zeroCrossingHz(x, from, to, fs);
}

void fft(std::vector<std::complex<double>>& a) {
    const std::size_t n = a.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> w = std::polar(1.0, -2.0 * std::numbers::pi / static_cast<double>(len));
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<double> wk = 1.0;
            for (std::size_t k = 0; k < len / 2; ++k, wk *= w) {
                const auto u = a[i + k];
                const auto v = a[i + k + len / 2] * wk;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
}

// Power spectrum of x[from, from + n) under a 4-term Blackman-Harris window (sidelobes -92 dB).
std::vector<double> powerSpectrum(const std::vector<float>& x, std::size_t from, std::size_t n) {
    std::vector<std::complex<double>> a(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = 2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n - 1);
        const double w = 0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t);
        a[i] = w * x[from + i];
    }
    fft(a);
    std::vector<double> p(n / 2 + 1);
    for (std::size_t k = 0; k < p.size(); ++k) p[k] = std::norm(a[k]);
    return p;
}

// Power away from every harmonic of f0 relative to the power at f0, in dB.
double inharmonicDbc(const std::vector<float>& x, std::size_t from, std::size_t n, double f0) {
    const auto p = powerSpectrum(x, from, n);
    const double binHz = fs / static_cast<double>(n);
    const double lobeHz = 5 * binHz;  // the window's main lobe is 4 bins either side
    double fundamental = 0;
    double other = 0;
    for (std::size_t k = 0; k < p.size(); ++k) {
        const double f = static_cast<double>(k) * binHz;
        const double m = std::round(f / f0);
        const bool harmonic = m >= 1 && std::abs(f - m * f0) <= lobeHz;
        if (harmonic && m == 1) fundamental += p[k];
        if (!harmonic) other += p[k];
    }
    return 10 * std::log10(other / fundamental);
}

// --- timing ---

TEST(SynthTiming, OpeningMusicEdgesFallOnTheRunsTickGrid) {
    const auto notes = openingMusic();
    const auto x = renderList(notes, static_cast<std::size_t>(framesOf(24 * 582) + 4000));
    const auto spans = soundingSpans(x);
    ASSERT_EQ(spans.size(), notes.size());
    std::int64_t ticks = 0;
    for (std::size_t k = 0; k < notes.size(); ++k) {
        // Each fade is centred on its edge: it begins lead frames before and ends lead after.
        const std::int64_t rise = lead + framesOf(ticks);
        const std::int64_t fall = lead + framesOf(ticks + notes[k].soundTicks);
        EXPECT_NEAR(spans[k].first, rise - lead, 1) << "note " << k;
        EXPECT_NEAR(spans[k].last, fall + lead - 1, 1) << "note " << k;
        ticks += notes[k].totalTicks();
    }
    // Real time: the last note stops sounding 24 * 582 - 72 ticks after the first starts.
    const double expectedSeconds = (24.0 * 582 - 72) * 2048 / console::timerHz;
    const double measuredSeconds = static_cast<double>(spans.back().last - lead + 1 - spans.front().first - lead) / fs;
    EXPECT_NEAR(measuredSeconds, expectedSeconds, 1e-3);
}

TEST(SynthTiming, FramesOfTicksRoundToNearestWithoutDrift) {
    // ticks * 2048 * 48000 / 1193182, to the nearest frame, for short and very long runs.
    for (std::int64_t ticks : {1LL, 72LL, 510LL, 582LL, 13968LL, 1193181LL, 1LL << 33}) {
        const long double exact = static_cast<long double>(ticks) * 2048 * 48000 / 1193182;
        EXPECT_LE(std::abs(static_cast<long double>(noteTicksToFrames(ticks)) - exact), 0.5L) << ticks;
    }
}

TEST(SynthTiming, RunStartsHalfARampAfterAnEntryReachesAnIdlePlayer) {
    Synth synth(50, Voicing::Flat);
    std::vector<float> x(3000);
    synth.render(x.data(), 1000, 0);
    EXPECT_TRUE(synth.idle());
    // Appended at the time of frame 1000: the earliest the run can fade in is half a ramp on.
    playRun(synth, {{2712, 20, 0}}, clockAt(1000));
    synth.render(x.data() + 1000, 2000, clockAt(1000));
    const auto spans = soundingSpans(x);
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_NEAR(spans[0].first, 1000, 1);
    EXPECT_NEAR(spans[0].last, 1000 + framesOf(20) + 2 * lead - 1, 1);
    EXPECT_TRUE(synth.idle());
    EXPECT_LE(synth.lag(), clockAt(lead + 1));
}

TEST(SynthTiming, RunThatArrivesLateStartsAtOnceAndKeepsItsOwnGrid) {
    // The device asked 30 ms after the run's time: the whole run moves by that, no more.
    Synth synth(50, Voicing::Flat);
    const std::vector<SoundEntry> notes{{2712, 100, 20}, {1356, 100, 20}};
    playRun(synth, notes, 0);
    std::vector<float> x(static_cast<std::size_t>(framesOf(300)));
    synth.render(x.data(), x.size(), 30 * console::nanosPerMilli);
    const auto spans = soundingSpans(x);
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_EQ(spans[0].first, 0);
    EXPECT_NEAR(spans[1].first - spans[0].first, framesOf(120), 1);
    EXPECT_NEAR(static_cast<double>(synth.lag()), 30e6 + 0.5e6, 0.05e6);
}

TEST(SynthTiming, RunFarBehindItsTimeIsJoinedInStepWithTheClock) {
    // A device that opened 1.5 s into a run hears only what is left of it, on the clock's grid.
    Synth synth(50, Voicing::Flat);
    const std::vector<SoundEntry> notes{{2712, 510, 72}, {1356, 510, 72}, {1808, 510, 72}};
    playRun(synth, notes, 0);
    const std::int64_t behind = framesOf(0) + frameRate * 3 / 2;  // frame 0 stands for 1.5 s
    std::vector<float> x(static_cast<std::size_t>(framesOf(3 * 582)));
    synth.render(x.data(), x.size(), clockAt(behind));
    const auto spans = soundingSpans(x);
    ASSERT_EQ(spans.size(), 2u) << "the first note is over; the second sounds from now";
    EXPECT_EQ(spans[0].first, 0);
    EXPECT_NEAR(spans[0].last, framesOf(582 + 510) - behind + lead - 1, 1);
    EXPECT_NEAR(spans[1].first, framesOf(2 * 582) - behind - lead, 1);
    EXPECT_EQ(synth.lag(), 0);
}

TEST(SynthTiming, NewRunNeverOverlapsTheRunBeforeIt) {
    // The first run already sounds late; a second one due right after it waits for its end.
    Synth synth(50, Voicing::Flat);
    playRun(synth, {{2712, 100, 0}}, 0);
    std::vector<float> x(static_cast<std::size_t>(framesOf(400)));
    synth.render(x.data(), 1000, 20 * console::nanosPerMilli);
    playRun(synth, {{1356, 100, 0}}, console::noteTicksToNanos(100));
    synth.render(x.data() + 1000, x.size() - 1000, 20 * console::nanosPerMilli + clockAt(1000));
    const auto spans = soundingSpans(x);
    ASSERT_EQ(spans.size(), 1u);  // one unbroken sound: a crossfade at the first run's end
    EXPECT_NEAR(spans[0].last - spans[0].first + 1, framesOf(200) + 2 * lead, 2);
}

// A device that stops asking for a while in the middle of a run, then asks again: the clock
// has gone on meanwhile by `pause` more than the frames rendered.
struct PauseCase {
    const char* name;
    console::Nanos pause;
    bool inStep;  // what fell due meanwhile is dropped and the run goes on in step with the clock
    // Renders come in bursts of this many 1024-frame buffers at one clock time (1: steady).
    int burst = 1;
    friend void PrintTo(const PauseCase& c, std::ostream* os) { *os << c.name; }
};

class SynthPause : public testing::TestWithParam<PauseCase> {};

TEST_P(SynthPause, RunGoesOnInStepWithTheClockAndNothingIsHeardLate) {
    const PauseCase& c = GetParam();
    // Eight notes of 100 ticks and 10 of silence (189 ms each), alternating in pitch; the
    // device pauses 4096 frames in, in the middle of the first.
    std::vector<SoundEntry> notes;
    for (int k = 0; k < 8; ++k) notes.push_back({k % 2 == 0 ? 2712u : 1356u, 100, 10});
    constexpr std::int64_t pausedAt = 4096;
    constexpr std::size_t buffer = 1024;
    Synth synth(50, Voicing::Flat);
    playRun(synth, notes);
    std::vector<float> x(static_cast<std::size_t>(framesOf(8 * 110)) + 4096);
    for (std::size_t done = 0; done < x.size(); done += buffer) {
        const auto burstStart = static_cast<std::int64_t>(done / (buffer * c.burst) * (buffer * c.burst));
        const console::Nanos late = static_cast<std::int64_t>(done) >= pausedAt ? c.pause : 0;
        synth.render(x.data() + done, std::min(buffer, x.size() - done), clockAt(burstStart) + late);
    }

    // Joined in step: the run's edges move back by the pause and by the half ramp it began
    // behind the clock; the note sounding then fades in at once, those over are not heard.
    const std::int64_t shift = c.inStep ? (c.pause * frameRate / 1'000'000'000 + lead) : 0;
    std::vector<audio_testing::Span> expected;
    std::int64_t ticks = 0;
    for (std::size_t k = 0; k < notes.size(); ++k) {
        std::int64_t rise = lead + framesOf(ticks);
        std::int64_t fall = lead + framesOf(ticks + notes[k].soundTicks);
        ticks += notes[k].totalTicks();
        if (!c.inStep) {
            expected.push_back({rise - lead, fall + lead - 1});
        } else if (k == 0) {
            expected.push_back({rise - lead, pausedAt - 1});  // cut short where the device paused
        } else if (fall -= shift, rise -= shift; fall <= pausedAt + lead) {
            // over before the device asked again
        } else if (rise - lead < pausedAt) {
            expected.back().last = fall + lead - 1;  // sounding then: one sound with what was cut short
        } else {
            expected.push_back({rise - lead, fall + lead - 1});
        }
    }
    const auto spans = soundingSpans(x);
    ASSERT_EQ(spans.size(), expected.size()) << c.name;
    for (std::size_t k = 0; k < spans.size(); ++k) {
        EXPECT_NEAR(spans[k].first, expected[k].first, 1) << c.name << " span " << k;
        EXPECT_NEAR(spans[k].last, expected[k].last, 1) << c.name << " span " << k;
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Devices, SynthPause,
    testing::Values(PauseCase{"steady", 0, false},
                    PauseCase{"twelve_buffers_at_a_time", 0, false, 12},
                    PauseCase{"short_pause_heard_late", 150 * console::nanosPerMilli, false},
                    PauseCase{"long_pause_in_step", 600 * console::nanosPerMilli, true},
                    PauseCase{"pause_past_the_run_leaves_silence", 2000 * console::nanosPerMilli, true}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(SynthTiming, LongRunKeepsItsGridPastTheOriginRebase) {
    // After 1193182 ticks the run's origin moves on; the edges either side must not shift.
    const std::vector<SoundEntry> entries{{0, 0, 1193182 - 10}, {2712, 20, 5}, {2712, 20, 5}};
    Synth synth(50, Voicing::Flat);
    playRun(synth, entries);
    const std::int64_t firstRise = lead + framesOf(1193182 - 10);
    const std::int64_t secondRise = lead + framesOf(1193182 - 10 + 25);
    std::vector<float> skip(4096);
    std::int64_t rendered = 0;
    while (rendered + 4096 < firstRise - 100) {
        synth.render(skip.data(), 4096, clockAt(rendered));
        rendered += 4096;
    }
    std::vector<float> x(static_cast<std::size_t>(secondRise - rendered + 3000));
    synth.render(x.data(), x.size(), clockAt(rendered));
    const auto spans = soundingSpans(x);
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_NEAR(rendered + spans[0].first, firstRise - lead, 1);
    EXPECT_NEAR(rendered + spans[1].first, secondRise - lead, 1);
}

// --- pitch ---

class SynthPitch : public testing::TestWithParam<std::uint32_t> {};

TEST_P(SynthPitch, ZeroCrossingsGiveTheTimerPitch) {
    const std::uint32_t divisor = GetParam();
    const auto x = renderList({{divisor, 1200, 0}}, static_cast<std::size_t>(framesOf(1200)));
    const double expected = console::timerHz / static_cast<double>(divisor);
    const double measured = zeroCrossingHz(x, 1000, x.size() - 1000);
    EXPECT_NEAR(measured / expected - 1.0, 0.0, 1e-4) << "measured " << measured << " Hz, want " << expected;
}

INSTANTIATE_TEST_SUITE_P(AcrossOctaves, SynthPitch,
                         testing::Values(18078u, 9642u, 4519u, 2711u, 1355u, 602u, 301u, 150u, 2386u, 1704u));

TEST(SynthPitchChange, SecondToneOfAPairHasItsOwnPitch) {
    const auto x = renderList({{2712, 600, 0}, {1704, 600, 0}}, static_cast<std::size_t>(framesOf(1200)));
    const auto boundary = static_cast<std::size_t>(lead + framesOf(600));
    EXPECT_NEAR(zeroCrossingHz(x, 500, boundary - 500) / (console::timerHz / 2712.0) - 1.0, 0.0, 1e-4);
    EXPECT_NEAR(zeroCrossingHz(x, boundary + 500, x.size() - 500) / (console::timerHz / 1704.0) - 1.0, 0.0, 1e-4);
}

// --- band limiting ---

class SynthSpectrum : public testing::TestWithParam<std::uint32_t> {};

TEST_P(SynthSpectrum, EnergyOffTheHarmonicsIsSixtyDecibelsDown) {
    const std::uint32_t divisor = GetParam();
    constexpr std::size_t n = 32768;
    const auto x = renderList({{divisor, 1000, 0}}, n + 4000);
    const double dbc = inharmonicDbc(x, 2000, n, console::timerHz / static_cast<double>(divisor));
    EXPECT_LT(dbc, -60.0) << "divisor " << divisor;
}

// Octaves 0 to 6 (66 Hz to 7.9 kHz) and the 500, 600 and 700 Hz tones.
INSTANTIATE_TEST_SUITE_P(AcrossOctaves, SynthSpectrum,
                         testing::Values(18078u, 8035u, 4519u, 1807u, 1355u, 602u, 376u, 225u, 150u, 2386u, 1989u,
                                         1705u));

TEST(SynthSpectrumCheck, NaiveSquareFailsTheMeasure) {
    // The measure must be able to fail: a square switched between +-1 aliases heavily.
    constexpr std::size_t n = 32768;
    const double f0 = console::timerHz / 1705.0;
    std::vector<float> x(n + 100);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = std::fmod(static_cast<double>(i) * f0 / fs, 1.0) < 0.5 ? 0.25f : -0.25f;
    EXPECT_GT(inharmonicDbc(x, 50, n, f0), -40.0);
}

// --- clicks ---

// Power above 22 kHz, where steady tones have none even while they fade, in a short window centred on `edge`,
// relative to the power of the tone around it; a click is broadband and shows up there.
double edgeSplatterDb(const std::vector<float>& x, std::int64_t edge) {
    constexpr std::size_t n = 512;
    const auto p = powerSpectrum(x, static_cast<std::size_t>(edge) - n / 2, n);
    double total = 0;
    double high = 0;
    for (std::size_t k = 0; k < p.size(); ++k) {
        total += p[k];
        if (static_cast<double>(k) * fs / n >= 22000.0) high += p[k];
    }
    return 10 * std::log10(high / total + 1e-30);
}

struct EdgeCase {
    const char* name;
    std::vector<SoundEntry> entries;
    std::uint32_t edgeTicks;  // ticks from the run's origin to the edge looked at
    friend void PrintTo(const EdgeCase& c, std::ostream* os) { *os << c.name; }
};

class SynthClicks : public testing::TestWithParam<EdgeCase> {};

TEST_P(SynthClicks, EdgeAddsNoBroadbandEnergy) {
    const EdgeCase& c = GetParam();
    const auto x = renderList(c.entries, static_cast<std::size_t>(framesOf(2000)));
    const std::int64_t edge = lead + framesOf(c.edgeTicks);
    EXPECT_LT(edgeSplatterDb(x, edge), -70.0) << c.name;

    // The same edge made naively (hard switch, no fade) must score far worse, or the measure
    // proves nothing.
    std::vector<float> hard(x.size(), 0.0f);
    const auto before = renderList({{c.entries[0].divisor, 2000, 0}}, x.size());
    const auto after = c.entries.size() > 1 && c.entries[1].soundTicks > 0 && c.entries[0].silentTicks == 0
                           ? renderList({{c.entries[1].divisor, 2000, 0}}, x.size())
                           : std::vector<float>(x.size(), 0.0f);
    for (std::size_t i = 0; i < x.size(); ++i) hard[i] = static_cast<std::int64_t>(i) < edge ? before[i] : after[i];
    EXPECT_GT(edgeSplatterDb(hard, edge), edgeSplatterDb(x, edge) + 20.0) << c.name;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Edges, SynthClicks,
    testing::Values(EdgeCase{"low_stop", {{18078, 300, 200}}, 300}, EdgeCase{"mid_stop", {{2712, 300, 200}}, 300},
                    EdgeCase{"high_stop", {{301, 300, 200}}, 300},
                    EdgeCase{"low_to_high", {{4519, 300, 0}, {1000, 300, 0}}, 300},
                    EdgeCase{"high_to_low", {{602, 300, 0}, {2711, 300, 0}}, 300},
                    EdgeCase{"tone_to_tone", {tone(500, 300), tone(700, 300)}, 300},
                    EdgeCase{"end_of_queue", {tone(600, 300)}, 300}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(SynthClicks, StartAfterSilenceAddsNoBroadbandEnergy) {
    const auto x = renderList({{0, 0, 300}, {2712, 300, 0}}, static_cast<std::size_t>(framesOf(700)));
    EXPECT_LT(edgeSplatterDb(x, lead + framesOf(300)), -70.0);
}

TEST(SynthContinuity, BackToBackTonesOfOnePitchAreOneUnbrokenTone) {
    // Tones carry no silence; splitting one into several must not touch a single sample.
    const auto split =
        renderList({{1355, 64, 0}, {1355, 96, 0}, {1355, 32, 0}}, static_cast<std::size_t>(framesOf(260)));
    const auto whole = renderList({{1355, 192, 0}}, split.size());
    EXPECT_EQ(split, whole);
}

// --- silence and level ---

TEST(SynthSilence, SilentTicksAndAnEmptyQueueAreExactZeros) {
    Synth synth(100, Voicing::Flat);
    playRun(synth, {{2712, 100, 100}, {2712, 100, 0}});
    std::vector<float> x(static_cast<std::size_t>(framesOf(300) + 100));
    synth.render(x.data(), x.size(), 0);
    const std::int64_t quietFrom = lead + framesOf(100) + lead;
    const std::int64_t quietTo = lead + framesOf(200) - lead;
    for (std::int64_t i = quietFrom; i < quietTo; ++i) ASSERT_EQ(x[static_cast<std::size_t>(i)], 0.0f) << i;
    const std::int64_t endFrom = lead + framesOf(300) + lead;  // after the final fade
    EXPECT_TRUE(std::all_of(x.begin() + endFrom, x.end(), [](float v) { return v == 0.0f; }));
    EXPECT_TRUE(synth.idle());
}

TEST(SynthStop, FadesWithinARampAndTakesNothingMore) {
    Synth synth(50, Voicing::Flat);
    playRun(synth, {{2712, 1000, 0}, {1356, 1000, 0}});
    std::vector<float> x(4000);
    synth.render(x.data(), 2000, 0);
    synth.stop();
    EXPECT_FALSE(synth.idle());  // still fading
    std::vector<float> tail(2000);
    synth.render(tail.data(), tail.size(), clockAt(2000));
    EXPECT_TRUE(std::all_of(tail.begin() + Synth::rampFrames, tail.end(), [](float v) { return v == 0.0f; }));
    EXPECT_NE(tail[0], 0.0f);  // faded, not cut
    EXPECT_TRUE(synth.idle());
}

// --- the small-speaker voicing ---

struct ResponseCase {
    double hz;
    double minDb, maxDb;  // where a small speaker's gentle response should put it
};
void PrintTo(const ResponseCase& c, std::ostream* os) {
    *os << c.hz << " Hz, " << c.minDb << " to " << c.maxDb << " dB";
}

class SpeakerResponse : public testing::TestWithParam<ResponseCase> {};

TEST_P(SpeakerResponse, SineComesOutAtTheIntendedGain) {
    const auto [hz, minDb, maxDb] = GetParam();
    Speaker speaker(Voicing::SmallSpeaker, fs);
    std::vector<float> x(48000);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = 0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / fs));
    speaker.process(x.data(), x.size());
    // Steady state: the second half, a whole number of periods long enough not to matter.
    double power = 0;
    for (std::size_t i = 24000; i < 48000; ++i) power += static_cast<double>(x[i]) * x[i];
    const double db = 10 * std::log10(power / 24000 / 0.125);
    EXPECT_NEAR(db, 20 * std::log10(speaker.gainAt(hz)), 0.1) << hz << " Hz";
    EXPECT_GE(db, minDb) << hz << " Hz";
    EXPECT_LE(db, maxDb) << hz << " Hz";
}

// The lowest and highest notes the game plays: only the top ones are softened, and gently.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Frequencies, SpeakerResponse,
                         testing::Values(ResponseCase{100, -0.1, 0}, ResponseCase{132, -0.1, 0}, ResponseCase{440, -0.1, 0},
                                         ResponseCase{1000, -0.3, 0}, ResponseCase{4000, -2, -1},
                                         ResponseCase{7955, -3.5, -2.5}),
                         [](const auto& info) { return std::to_string(static_cast<int>(info.param.hz)) + "_hz"; });
// clang-format on

TEST(SpeakerVoicing, FlatLeavesEverySampleAsSynthesised) {
    const auto notes = openingMusic();
    Speaker flat(Voicing::Flat, fs);
    auto x = renderList(notes, 20000);
    const auto before = x;
    flat.process(x.data(), x.size());
    EXPECT_EQ(x, before);
    EXPECT_DOUBLE_EQ(flat.gainAt(7955), 1.0);
}

class SpeakerPitch : public testing::TestWithParam<std::uint32_t> {};

TEST_P(SpeakerPitch, PitchIsUnchangedAndNothingAliases) {
    const std::uint32_t divisor = GetParam();
    constexpr std::size_t n = 32768;
    const auto x = renderList({{divisor, 1000, 0}}, n + 4000, 50, Voicing::SmallSpeaker);
    const double f0 = console::timerHz / static_cast<double>(divisor);
    EXPECT_NEAR(zeroCrossingHz(x, 2000, n) / f0 - 1.0, 0.0, 1e-4);
    EXPECT_LT(inharmonicDbc(x, 2000, n, f0), -60.0);
}

// Octaves 1 to 6, the ones the game plays (below, the overtones outweigh a fundamental so rolled off
// that zero crossings no longer show it), and the 600 Hz tone.
INSTANTIATE_TEST_SUITE_P(AcrossOctaves, SpeakerPitch, testing::Values(9039u, 4519u, 2711u, 602u, 282u, 150u, 1988u));

TEST(SpeakerVoicing, EdgesAddNoClicksAndStayWithinAMillisecond) {
    const std::vector<SoundEntry> entries{{4519, 300, 100}, {301, 300, 0}, {2712, 300, 200}};
    const auto flat = renderList(entries, static_cast<std::size_t>(framesOf(1300)));
    const auto voiced = renderList(entries, flat.size(), 50, Voicing::SmallSpeaker);
    for (std::int64_t edge :
         {lead + framesOf(300), lead + framesOf(400), lead + framesOf(700), lead + framesOf(1000)}) {
        EXPECT_LT(edgeSplatterDb(voiced, edge), -70.0) << edge;
    }
    // Where each sound starts and ends: first and last samples above 1% of the peak.
    auto onsets = [](const std::vector<float>& x) {
        std::vector<std::int64_t> out;
        bool on = false;
        std::int64_t quiet = 0;
        for (std::int64_t i = 0; i < static_cast<std::int64_t>(x.size()); ++i) {
            const bool loud = std::abs(x[static_cast<std::size_t>(i)]) > 0.0025f;
            if (loud && !on) out.push_back(i);
            quiet = loud ? 0 : quiet + 1;
            on = loud || (on && quiet < 480);
        }
        return out;
    };
    const auto a = onsets(flat);
    const auto b = onsets(voiced);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t k = 0; k < a.size(); ++k) EXPECT_NEAR(b[k], a[k], 48) << "sound " << k;
}

TEST(SpeakerVoicing, TailDiesToExactSilenceAndTheSynthGoesIdle) {
    Synth synth(50, Voicing::SmallSpeaker);
    playRun(synth, {{18078, 200, 0}});
    std::vector<float> x(1024);
    std::int64_t rendered = 0;
    for (int block = 0; block < 40; ++block, rendered += 1024) synth.render(x.data(), x.size(), clockAt(rendered));
    EXPECT_TRUE(synth.idle());
    EXPECT_TRUE(std::all_of(x.begin(), x.end(), [](float v) { return v == 0.0f; }));
}

TEST(SpeakerVoicing, PeakNeverClipsAtFullVolume) {
    const std::vector<SoundEntry> entries{
        {18078, 300, 0}, {2712, 300, 0}, {150, 300, 0}, {602, 300, 50}, {9039, 300, 0}};
    Synth synth(100, Voicing::SmallSpeaker);
    playRun(synth, entries);
    std::vector<float> x(static_cast<std::size_t>(framesOf(1600)));
    synth.render(x.data(), x.size(), 0);
    float peak = 0;
    for (float v : x) peak = std::max(peak, std::abs(v));
    EXPECT_LT(peak, 0.9f);
}

// Every pitch the music language has (octaves 0 to 6, alone) and the opening music, at the
// default volume and at full: the voicing never peaks above flat at the same volume.
TEST(SpeakerVoicing, PeaksStayAtOrUnderFlatsAtTheSameVolume) {
    auto peak = [](const std::vector<float>& x) {
        float p = 0;
        for (float v : x) p = std::max(p, std::abs(v));
        return p;
    };
    std::vector<std::vector<SoundEntry>> cases{openingMusic()};
    for (int octave = 0; octave <= 6; ++octave) {
        for (int semitone = 0; semitone < 12; ++semitone)
            cases.push_back({{console::noteDivisor(semitone, octave), 300, 0}});
    }
    for (int volume : {50, 100}) {
        for (const auto& entries : cases) {
            const auto frames = static_cast<std::size_t>(framesOf(24 * 582) + 4000);
            const float flat = peak(renderList(entries, frames, volume, Voicing::Flat));
            const float voiced = peak(renderList(entries, frames, volume, Voicing::SmallSpeaker));
            EXPECT_LE(voiced, flat) << "volume " << volume << ", first divisor " << entries[0].divisor;
        }
    }
}

// The opening music through the voicing, against flat: no octave moves by more than 3 dB,
// in RMS or in K-weighted loudness, and the whole music's loudness stays within 1 LU.
TEST(SpeakerVoicing, OpeningMusicIsGentlyVoicedAndAsLoud) {
    for (int octave = 1; octave <= 6; ++octave) {
        for (int semitone : {9, 11, 0, 2}) {
            const std::vector<SoundEntry> note{{console::noteDivisor(semitone, octave), 510, 72}};
            const auto n = static_cast<std::size_t>(framesOf(510));
            const auto flat = renderList(note, n, 50, Voicing::Flat);
            const auto voiced = renderList(note, n, 50, Voicing::SmallSpeaker);
            // The steady middle of the note.
            const std::size_t from = n / 4;
            const std::size_t len = n / 2;
            double pf = 0;
            double pv = 0;
            for (std::size_t i = from; i < from + len; ++i) {
                pf += static_cast<double>(flat[i]) * flat[i];
                pv += static_cast<double>(voiced[i]) * voiced[i];
            }
            EXPECT_LE(std::abs(10 * std::log10(pv / pf)), 3.0) << "RMS, octave " << octave << " semitone " << semitone;
            const double kf = kWeightedLoudness(flat.data() + from, len);
            const double kv = kWeightedLoudness(voiced.data() + from, len);
            EXPECT_LE(std::abs(kv - kf), 3.0) << "loudness, octave " << octave << " semitone " << semitone;
        }
    }
    const auto frames = static_cast<std::size_t>(framesOf(24 * 582) + 4000);
    const auto flat = renderList(openingMusic(), frames, 50, Voicing::Flat);
    const auto voiced = renderList(openingMusic(), frames, 50, Voicing::SmallSpeaker);
    const double difference =
        integratedLoudness(voiced.data(), voiced.size()) - integratedLoudness(flat.data(), flat.size());
    EXPECT_LE(std::abs(difference), 1.0) << difference << " LU";
}

// The loudness meter itself, against the recommendation's reference points: a 1 kHz sine at
// full scale reads -3.01 LKFS on one channel; 20 dB down reads 20 LU lower; silence around
// a tone is gated away.
TEST(LoudnessMeter, ReadsTheReferenceSineAndGatesSilence) {
    std::vector<float> sine(48000 * 4);
    for (std::size_t i = 0; i < sine.size(); ++i)
        sine[i] = static_cast<float>(std::sin(2 * std::numbers::pi * 1000 * static_cast<double>(i) / fs));
    EXPECT_NEAR(kWeightedLoudness(sine.data(), sine.size()), -3.01, 0.05);
    EXPECT_NEAR(integratedLoudness(sine.data(), sine.size()), -3.01, 0.05);
    std::vector<float> quiet = sine;
    for (float& v : quiet) v *= 0.1f;
    EXPECT_NEAR(integratedLoudness(quiet.data(), quiet.size()), -23.01, 0.05);
    std::vector<float> padded(sine.size() * 3, 0.0f);
    std::copy(sine.begin(), sine.end(), padded.begin() + static_cast<std::ptrdiff_t>(sine.size()));
    // Ungated, twice as much silence as tone reads 4.8 dB lower; gated, only the blocks
    // that straddle the tone's edges pull it down a little.
    EXPECT_NEAR(kWeightedLoudness(padded.data(), padded.size()), -3.01 - 4.77, 0.05);
    EXPECT_NEAR(integratedLoudness(padded.data(), padded.size()), -3.01, 0.5);
    // A low tone counts for less, a high one for more, as the K-weighting says.
    std::vector<float> low(sine.size());
    for (std::size_t i = 0; i < low.size(); ++i)
        low[i] = static_cast<float>(std::sin(2 * std::numbers::pi * 30 * static_cast<double>(i) / fs));
    EXPECT_LT(kWeightedLoudness(low.data(), low.size()), -5.0);
}

struct LevelCase {
    int volume;
    double peak;  // fraction of full scale
};
void PrintTo(const LevelCase& c, std::ostream* os) { *os << "volume " << c.volume << ", peak " << c.peak; }

class SynthLevel : public testing::TestWithParam<LevelCase> {};

TEST_P(SynthLevel, PeakFollowsVolumeAndNeverClips) {
    const auto [volume, peak] = GetParam();
    // Low, middle and high notes with pitch changes between them, where crossfades overlap.
    const std::vector<SoundEntry> entries{{18078, 300, 0}, {2712, 300, 0}, {150, 300, 0}, {602, 300, 50}};
    Synth synth(volume, Voicing::Flat);
    playRun(synth, entries);
    std::vector<std::int16_t> x(static_cast<std::size_t>(framesOf(1300)));
    synth.render(x.data(), x.size(), 0);
    int maxAbs = 0;
    for (std::int16_t v : x) maxAbs = std::max(maxAbs, std::abs(static_cast<int>(v)));
    EXPECT_NEAR(maxAbs, peak * 32767, peak * 32767 * 0.01 + 1);
    EXPECT_LT(maxAbs, 32767);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Volumes, SynthLevel,
                         testing::Values(LevelCase{0, 0.0}, LevelCase{25, 0.125}, LevelCase{50, 0.25},
                                         LevelCase{100, 0.5}),
                         [](const auto& info) { return "volume_" + std::to_string(info.param.volume); });
// clang-format on

TEST(SynthLevel, DefaultVolumeIsMinusTwelveDbfs) {
    const auto x = renderList({{2712, 500, 0}}, static_cast<std::size_t>(framesOf(500)));
    const float peak = *std::max_element(x.begin(), x.end());
    EXPECT_NEAR(20 * std::log10(peak), -12.04, 0.1);
}

}  // namespace
}  // namespace media::tone
