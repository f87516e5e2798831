#include "platform/audio/synth.h"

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

namespace platform::audio {
namespace {

using console::SoundEntry;

constexpr double fs = static_cast<double>(frameRate);
constexpr std::int64_t lead = Synth::leadFrames;

// Hands out a fixed list, counting how often it was asked.
struct ListSource {
    std::vector<SoundEntry> entries;
    std::size_t next = 0;
    int asks = 0;
    bool operator()(SoundEntry& e) {
        ++asks;
        if (next >= entries.size()) return false;
        e = entries[next++];
        return true;
    }
};

std::vector<float> renderList(const std::vector<SoundEntry>& entries, std::size_t frames, int volume = 50) {
    ListSource list{entries};
    Synth synth([&](SoundEntry& e) { return list(e); }, volume);
    std::vector<float> out(frames);
    synth.render(out.data(), frames);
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
    ListSource list;
    Synth synth([&](SoundEntry& e) { return list(e); }, 50);
    std::vector<float> x(3000);
    synth.render(x.data(), 1000);
    EXPECT_TRUE(synth.idle());
    list.entries = {{2712, 20, 0}};
    synth.render(x.data() + 1000, 2000);
    const auto spans = soundingSpans(x);
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_NEAR(spans[0].first, 1000, 1);
    EXPECT_NEAR(spans[0].last, 1000 + framesOf(20) + 2 * lead - 1, 1);
    EXPECT_TRUE(synth.idle());
}

TEST(SynthTiming, LongRunKeepsItsGridPastTheOriginRebase) {
    // After 1193182 ticks the run's origin moves on; the edges either side must not shift.
    const std::vector<SoundEntry> entries{{0, 0, 1193182 - 10}, {2712, 20, 5}, {2712, 20, 5}};
    ListSource list{entries};
    Synth synth([&](SoundEntry& e) { return list(e); }, 50);
    const std::int64_t firstRise = lead + framesOf(1193182 - 10);
    const std::int64_t secondRise = lead + framesOf(1193182 - 10 + 25);
    std::vector<float> skip(4096);
    std::int64_t rendered = 0;
    while (rendered + 4096 < firstRise - 100) {
        synth.render(skip.data(), 4096);
        rendered += 4096;
    }
    std::vector<float> x(static_cast<std::size_t>(secondRise - rendered + 3000));
    synth.render(x.data(), x.size());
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
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = std::fmod(static_cast<double>(i) * f0 / fs, 1.0) < 0.5 ? 0.25f : -0.25f;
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

INSTANTIATE_TEST_SUITE_P(
    Edges, SynthClicks,
    testing::Values(EdgeCase{"low_stop", {{18078, 300, 200}}, 300}, EdgeCase{"mid_stop", {{2712, 300, 200}}, 300},
                    EdgeCase{"high_stop", {{301, 300, 200}}, 300},
                    EdgeCase{"low_to_high", {{4519, 300, 0}, {1000, 300, 0}}, 300},
                    EdgeCase{"high_to_low", {{602, 300, 0}, {2711, 300, 0}}, 300},
                    EdgeCase{"tone_to_tone", {tone(500, 300), tone(700, 300)}, 300},
                    EdgeCase{"end_of_queue", {tone(600, 300)}, 300}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SynthClicks, StartAfterSilenceAddsNoBroadbandEnergy) {
    const auto x = renderList({{0, 0, 300}, {2712, 300, 0}}, static_cast<std::size_t>(framesOf(700)));
    EXPECT_LT(edgeSplatterDb(x, lead + framesOf(300)), -70.0);
}

TEST(SynthContinuity, BackToBackTonesOfOnePitchAreOneUnbrokenTone) {
    // Tones carry no silence; splitting one into several must not touch a single sample.
    const auto split = renderList({{1355, 64, 0}, {1355, 96, 0}, {1355, 32, 0}}, static_cast<std::size_t>(framesOf(260)));
    const auto whole = renderList({{1355, 192, 0}}, split.size());
    EXPECT_EQ(split, whole);
}

// --- silence and level ---

TEST(SynthSilence, SilentTicksAndAnEmptyQueueAreExactZeros) {
    ListSource list{{{2712, 100, 100}, {2712, 100, 0}}};
    Synth synth([&](SoundEntry& e) { return list(e); }, 100);
    std::vector<float> x(static_cast<std::size_t>(framesOf(300) + 100));
    synth.render(x.data(), x.size());
    const std::int64_t quietFrom = lead + framesOf(100) + lead;
    const std::int64_t quietTo = lead + framesOf(200) - lead;
    for (std::int64_t i = quietFrom; i < quietTo; ++i) ASSERT_EQ(x[static_cast<std::size_t>(i)], 0.0f) << i;
    const std::int64_t endFrom = lead + framesOf(300) + lead;  // after the final fade
    EXPECT_TRUE(std::all_of(x.begin() + endFrom, x.end(), [](float v) { return v == 0.0f; }));
    EXPECT_TRUE(synth.idle());
}

TEST(SynthStop, FadesWithinARampAndTakesNothingMore) {
    int asks = 0;
    Synth synth([&](SoundEntry& e) {
        ++asks;
        e = {2712, 1000, 0};
        return asks == 1;
    }, 50);
    std::vector<float> x(4000);
    synth.render(x.data(), 2000);
    synth.stop();
    EXPECT_FALSE(synth.idle());  // still fading
    std::vector<float> tail(2000);
    synth.render(tail.data(), tail.size());
    EXPECT_TRUE(std::all_of(tail.begin() + Synth::rampFrames, tail.end(), [](float v) { return v == 0.0f; }));
    EXPECT_NE(tail[0], 0.0f);  // faded, not cut
    EXPECT_TRUE(synth.idle());
}

struct LevelCase {
    int volume;
    double peak;  // fraction of full scale
};

class SynthLevel : public testing::TestWithParam<LevelCase> {};

TEST_P(SynthLevel, PeakFollowsVolumeAndNeverClips) {
    const auto [volume, peak] = GetParam();
    // Low, middle and high notes with pitch changes between them, where crossfades overlap.
    const std::vector<SoundEntry> entries{{18078, 300, 0}, {2712, 300, 0}, {150, 300, 0}, {602, 300, 50}};
    ListSource list{entries};
    Synth synth([&](SoundEntry& e) { return list(e); }, volume);
    std::vector<std::int16_t> x(static_cast<std::size_t>(framesOf(1300)));
    synth.render(x.data(), x.size());
    int maxAbs = 0;
    for (std::int16_t v : x) maxAbs = std::max(maxAbs, std::abs(static_cast<int>(v)));
    EXPECT_NEAR(maxAbs, peak * 32767, peak * 32767 * 0.01 + 1);
    EXPECT_LT(maxAbs, 32767);
}

INSTANTIATE_TEST_SUITE_P(Volumes, SynthLevel,
                         testing::Values(LevelCase{0, 0.0}, LevelCase{25, 0.125}, LevelCase{50, 0.25},
                                         LevelCase{100, 0.5}));

TEST(SynthLevel, DefaultVolumeIsMinusTwelveDbfs) {
    const auto x = renderList({{2712, 500, 0}}, static_cast<std::size_t>(framesOf(500)));
    const float peak = *std::max_element(x.begin(), x.end());
    EXPECT_NEAR(20 * std::log10(peak), -12.04, 0.1);
}

}  // namespace
}  // namespace platform::audio
