#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "console/music.h"
#include "media/tone/synth.h"

namespace {

using console::SoundEntry;
using media::tone::Synth;

// The opening music: A, B, C, D, each from octave 6 down to 1, as half notes at tempo 120.
std::vector<SoundEntry> openingMusic() {
    std::vector<SoundEntry> notes;
    for (int semitone : {9, 11, 0, 2}) {
        for (int octave = 6; octave >= 1; --octave) notes.push_back({console::noteDivisor(semitone, octave), 510, 72});
    }
    return notes;
}

// Renders in device-sized buffers, as the audio callback does, with the music looping as
// one endless run.
void renderLoop(benchmark::State& state, std::vector<SoundEntry> notes, media::tone::Voicing voicing) {
    std::size_t next = 0;
    std::int64_t ticks = 0;
    Synth synth(50, voicing);
    auto topUp = [&] {
        for (;;) {
            const SoundEntry& e = notes[next % notes.size()];
            if (!synth.play(e, {0, ticks})) return;
            ticks += e.totalTicks();
            ++next;
        }
    };
    std::vector<std::int16_t> buffer(1024);
    std::int64_t frames = 0;
    auto clock = [&] { return frames * 1'000'000'000 / media::tone::frameRate; };
    topUp();
    synth.render(buffer.data(), buffer.size(), clock());  // builds the waveforms before timing
    frames += 1024;
    for (auto _ : state) {
        topUp();
        synth.render(buffer.data(), buffer.size(), clock());
        frames += 1024;
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(buffer.size()));
}

void BM_OpeningMusic(benchmark::State& state) { renderLoop(state, openingMusic(), media::tone::Voicing::Flat); }
BENCHMARK(BM_OpeningMusic);

void BM_OpeningMusicSmallSpeaker(benchmark::State& state) {
    renderLoop(state, openingMusic(), media::tone::Voicing::SmallSpeaker);
}
BENCHMARK(BM_OpeningMusicSmallSpeaker);

// Short alternating tones of distant pitches: nearly every frame is inside a crossfade.
void BM_CrossfadingTones(benchmark::State& state) {
    renderLoop(state, {{18078, 1, 0}, {150, 1, 0}}, media::tone::Voicing::Flat);
}
BENCHMARK(BM_CrossfadingTones);

// The cost of the first use of the lowest note, paid once inside the audio callback unless
// the waveform was prepared beforehand.
void BM_BuildLowestWaveform(benchmark::State& state) {
    for (auto _ : state) {
        Synth synth(50, media::tone::Voicing::Flat);
        synth.prepare(console::noteDivisor(0, 0));
    }
}
BENCHMARK(BM_BuildLowestWaveform)->Unit(benchmark::kMillisecond);

}  // namespace
