#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "console/clock.h"
#include "console/sound_queue.h"
#include "media/tone/speaker.h"

namespace media::tone {

// The rate the device is opened at; the synth counts all time in frames of it.
inline constexpr std::int64_t frameRate = 48000;

// Frame, from a run's origin, at which the run has played `ticks` note ticks: the nearest
// frame to ticks * 2048 * 48000 / 1193182. Exact integers, valid for ticks below 4.6e10.
constexpr std::int64_t noteTicksToFrames(std::int64_t ticks) {
    constexpr std::int64_t framesPerTickNum = console::countsPerNoteTick * frameRate;
    return (2 * ticks * framesPerTickNum + console::timerHz) / (2 * console::timerHz);
}

// Renders sound entries as band-limited square waves, mono, at frameRate, each at the time
// on the clock it was given. A run's first entry starts at the first frame that can still
// sound it (a little after its time, by however long the device took to ask), and every later
// edge of the run keeps its exact distance from that origin, so a long run never drifts.
// Every start and stop of sound fades over rampFrames centred on its edge, and a change of
// pitch crossfades, so nothing clicks and each sounding time stays exact. Not thread-safe.
class Synth {
public:
    // 1 ms: long enough to keep edges inaudible, short enough to keep notes crisp.
    static constexpr std::int64_t rampFrames = 48;
    // Half a ramp: an entry's fade begins this long before its edge, so the earliest a run
    // can begin is leadFrames after the frame being rendered when it arrives.
    static constexpr std::int64_t leadFrames = rampFrames / 2;
    // Harmonics stop here: inaudible above it, and it leaves room below Nyquist for a
    // resampler should the device run at 44.1 kHz.
    static constexpr double cutoffHz = 20000.0;
    // Entries handed over and not yet begun that the synth holds; more are refused.
    static constexpr std::size_t pendingCapacity = 128;
    // A run that reaches the synth later than this after its time (a device that took long
    // to open) is joined in step with the clock instead: what is already over is not heard.
    // So is a run whose render falls behind the clock by this much more than the run began
    // behind it (a device that took nothing for a while, then asks again).
    static constexpr console::Nanos maxLag = 200 * console::nanosPerMilli;

    // volumePercent 0 to 100 sets the peak to 0.5 * volumePercent / 100 of full scale.
    Synth(int volumePercent, Voicing voicing);
    ~Synth();
    Synth(const Synth&) = delete;
    Synth& operator=(const Synth&) = delete;

    // Takes `entry` to sound from `start` on the clock, after every entry taken before it.
    // False, and the entry is dropped, while pendingCapacity entries wait.
    bool play(const console::SoundEntry& entry, const console::SoundStart& start);
    // Renders the next `frames` frames; the first of them stands for `clockTime` on the
    // clock of the entries' starts. A clock time that has run on past the frames rendered
    // since (by more than maxLag) skips what fell due meanwhile: it is over and not heard.
    void render(float* out, std::size_t frames, console::Nanos clockTime);  // full scale is +-1
    void render(std::int16_t* out, std::size_t frames, console::Nanos clockTime);

    // True when nothing waits, sounds or fades: every frame stays zero until play.
    bool idle() const;
    // When, on the clock of the entries' starts, the last entry taken ends (as handed over,
    // wherever the run now sounds); 0 when none was.
    console::Nanos endsAt() const;
    // Silence: what sounds fades out within rampFrames; whatever was taken and has not
    // begun is dropped.
    void stop();
    // Builds the waveform for `divisor` now, so that its first render allocates nothing.
    void prepare(std::uint32_t divisor);
    // Frames rendered since construction.
    std::int64_t position() const { return position_; }
    // How far behind its time on the clock the latest run sounds.
    console::Nanos lag() const { return lag_; }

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
        std::int64_t fall = 0;   // edge where it fades out
        std::uint64_t phaseAt(std::int64_t frame, std::int64_t now) const;
    };
    struct Pending {
        console::SoundEntry entry;
        console::SoundStart start;
    };

    const Pending& front() const { return pending_[head_]; }
    std::int64_t riseOf(const Pending& p) const;
    void beginRun(const Pending& p);
    // Moves everything scheduled `frames` earlier, as if they had been rendered unheard.
    void skip(std::int64_t frames);
    void takeFront();
    const float* cycleFor(std::uint32_t divisor);
    Voice* freeVoice();
    void renderVoice(Voice& voice, float* out, std::size_t frames);
    void retireVoices();

    float amplitude_;
    Speaker speaker_;
    std::int64_t position_ = 0;
    // The frame the current render began at and the clock time it stands for.
    std::int64_t renderFrame_ = 0;
    console::Nanos renderClock_ = 0;

    std::array<Pending, pendingCapacity> pending_{};
    std::size_t head_ = 0;
    std::size_t count_ = 0;

    // The run being played: its start on the clock and its origin frame.
    bool inRun_ = false;
    console::Nanos run_ = 0;
    std::int64_t runOrigin_ = 0;
    std::int64_t scheduledEnd_ = 0;  // frame where the last entry taken ends
    console::Nanos lag_ = 0;
    console::Nanos lastEnd_ = 0;  // endsAt()
    Voice* open_ = nullptr;       // sounding at the end of what is scheduled

    std::array<Voice, 4> voices_{};
    std::array<float, rampFrames> ramp_{};
    // One cycle per count of odd harmonics, built on first use.
    std::vector<std::unique_ptr<float[]>> cycles_;
};

}  // namespace media::tone
