#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "console/clock.h"
#include "console/sound_queue.h"

namespace platform::audio {

// The rate the device is opened at; the synth counts all time in frames of it.
inline constexpr std::int64_t frameRate = 48000;

// Frame, from a run's origin, at which the run has played `ticks` note ticks: the nearest
// frame to ticks * 2048 * 48000 / 1193182. Exact integers, valid for ticks below 4.6e10.
constexpr std::int64_t noteTicksToFrames(std::int64_t ticks) {
    constexpr std::int64_t framesPerTickNum = console::countsPerNoteTick * frameRate;
    return (2 * ticks * framesPerTickNum + console::timerHz) / (2 * console::timerHz);
}

// Hands the synth the next entry to play; false if none is waiting right now.
using EntrySource = std::function<bool(console::SoundEntry&)>;

// Renders sound entries as band-limited square waves, mono, at frameRate. Entries that follow
// one another without a gap form a run whose edges are timed from the run's origin, so a long
// run never drifts. Every start and stop of sound fades over rampFrames centred on its edge,
// and a change of pitch crossfades, so nothing clicks and each sounding time stays exact.
class Synth {
public:
    // 1 ms: long enough to keep edges inaudible, short enough to keep notes crisp.
    static constexpr std::int64_t rampFrames = 48;
    // An entry is taken this long before its edge, so its fade can start ahead of it; a run
    // therefore begins leadFrames after the frame at which its first entry was taken.
    static constexpr std::int64_t leadFrames = rampFrames / 2;
    // Harmonics stop here: inaudible above it, and it leaves room below Nyquist for a
    // resampler should the device run at 44.1 kHz.
    static constexpr double cutoffHz = 20000.0;

    // `source` is asked for entries from within render and poll; volumePercent 0 to 100 sets
    // the peak to 0.5 * volumePercent / 100 of full scale.
    Synth(EntrySource source, int volumePercent);
    ~Synth();
    Synth(const Synth&) = delete;
    Synth& operator=(const Synth&) = delete;

    // Renders the next `frames` frames, taking entries from the source as they fall due.
    void render(float* out, std::size_t frames);  // full scale is +-1
    void render(std::int16_t* out, std::size_t frames);

    // If no run is playing, asks the source for an entry and starts a run with it at the
    // current frame. True if a run is playing afterwards. render does this on entry itself.
    bool poll();
    // True when nothing is playing or fading: every frame stays zero until poll takes one.
    bool idle() const;
    // Ends the run at once: what sounds fades out within rampFrames; nothing already taken
    // is played, and the source is asked again only by a later poll or render.
    void stop();
    // Builds the waveform for `divisor` now, so that its first render allocates nothing.
    void prepare(std::uint32_t divisor);
    // Frames rendered since construction.
    std::int64_t position() const { return position_; }

    // Fundamental of `divisor` in Hz, 0 for divisor 0 (a rest).
    static double pitchHz(std::uint32_t divisor);

private:
    struct Voice {
        const float* cycle = nullptr;  // one period, cycleSize + 1 points; null: voice free
        std::uint32_t divisor = 0;
        std::uint64_t phase = 0;  // at frame `begin`, or at the next frame once begun; 2^64 = 1 cycle
        std::uint64_t step = 0;
        std::int64_t begin = 0;  // first frame it contributes to: rise - leadFrames
        std::int64_t rise = 0;   // edge where it fades in
        std::int64_t fall = 0;   // edge where it fades out; far future while it may go on
        std::uint64_t phaseAt(std::int64_t frame, std::int64_t now) const;
    };

    void takeDue();
    void schedule(const console::SoundEntry& entry);
    const float* cycleFor(std::uint32_t divisor);
    Voice* freeVoice();
    void renderVoice(Voice& voice, float* out, std::size_t frames);
    void retireVoices();

    EntrySource source_;
    float amplitude_;
    std::int64_t position_ = 0;

    // The run in progress: its origin frame and the note ticks scheduled so far.
    bool running_ = false;
    std::int64_t runOrigin_ = 0;
    std::int64_t runTicks_ = 0;
    std::int64_t nextTake_ = 0;  // frame at which the next entry is asked for
    Voice* open_ = nullptr;      // sounding at the end of what is scheduled

    std::array<Voice, 4> voices_{};
    std::array<float, rampFrames> ramp_{};
    // One cycle per count of odd harmonics, built on first use.
    std::vector<std::unique_ptr<float[]>> cycles_;
};

}  // namespace platform::audio
