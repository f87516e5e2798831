#include "media/tone/synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace media::tone {

namespace {

// One period of each waveform in 4096 points: linear interpolation between them leaves
// errors near -130 dB even for the lowest notes, and a table stays at 16 KiB.
constexpr int cycleBits = 12;
constexpr std::size_t cycleSize = std::size_t{1} << cycleBits;
// Harmonic 2 * 1024 - 1 is the highest the table can still hold (below cycleSize / 2).
constexpr std::size_t maxHarmonics = 1024;

// Frames in `nanos` of the clock, rounded down.
std::int64_t nanosToFrames(console::Nanos nanos) {
    const std::int64_t scaled = nanos * (frameRate / 1000);
    return scaled >= 0 ? scaled / 1'000'000 : -((-scaled + 999'999) / 1'000'000);
}

console::Nanos framesToNanos(std::int64_t frames) { return frames * 1'000'000 / (frameRate / 1000); }

std::size_t harmonicCount(std::uint32_t divisor) {
    if (divisor == 0) return 0;
    const double f0 = Synth::pitchHz(divisor);
    // Odd harmonics 1, 3, ..., 2K-1 at or below the cutoff.
    const auto k = static_cast<std::size_t>(std::floor((Synth::cutoffHz / f0 + 1.0) / 2.0));
    return std::min(k, maxHarmonics);
}

// Phase advance per frame in 64-bit fixed point: 2^64 is one cycle.
std::uint64_t phaseStep(std::uint32_t divisor) {
    const long double cyclesPerFrame =
        static_cast<long double>(console::timerHz) / (static_cast<long double>(divisor) * frameRate);
    return static_cast<std::uint64_t>(std::ldexp(cyclesPerFrame, 64));
}

// A square wave summed from its odd harmonics, each weighted by the Lanczos sigma factor so
// the truncated series rings far less at the edges, then scaled to a peak of exactly 1.
std::unique_ptr<float[]> buildCycle(std::size_t harmonics) {
    std::vector<double> sine(cycleSize);
    for (std::size_t i = 0; i < cycleSize; ++i) {
        sine[i] = std::sin(2.0 * std::numbers::pi * static_cast<double>(i) / cycleSize);
    }
    std::vector<double> sum(cycleSize, 0.0);
    const double firstOmitted = static_cast<double>(2 * harmonics + 1);
    for (std::size_t j = 0; j < harmonics; ++j) {
        const std::size_t h = 2 * j + 1;
        const double x = std::numbers::pi * static_cast<double>(h) / firstOmitted;
        const double weight = std::sin(x) / x / static_cast<double>(h);
        // sin(2 pi h i / N) is the base table read h times as fast, which is exact.
        std::size_t index = 0;
        for (std::size_t i = 0; i < cycleSize; ++i) {
            sum[i] += weight * sine[index];
            index = (index + h) & (cycleSize - 1);
        }
    }
    double peak = 0.0;
    for (double v : sum) peak = std::max(peak, std::abs(v));
    auto cycle = std::make_unique<float[]>(cycleSize + 1);
    for (std::size_t i = 0; i < cycleSize; ++i) cycle[i] = static_cast<float>(sum[i] / peak);
    cycle[cycleSize] = cycle[0];  // lets interpolation read one past the end
    return cycle;
}

}  // namespace

double Synth::pitchHz(std::uint32_t divisor) {
    return divisor == 0 ? 0.0 : static_cast<double>(console::timerHz) / divisor;
}

Synth::Synth(int volumePercent, Voicing voicing)
    : amplitude_(0.5f * static_cast<float>(std::clamp(volumePercent, 0, 100)) / 100.0f),
      speaker_(voicing, static_cast<double>(frameRate)) {
    // Raised cosine sampled at frame centres, symmetric about the edge so that
    // ramp[k] + ramp[rampFrames - 1 - k] == 1: a fade loses exactly what its mirror gains.
    for (std::int64_t k = 0; k < rampFrames; ++k) {
        const double x = (static_cast<double>(k - leadFrames) + 0.5) / rampFrames;
        ramp_[static_cast<std::size_t>(k)] = static_cast<float>(0.5 + 0.5 * std::sin(std::numbers::pi * x));
    }
}

Synth::~Synth() = default;

std::uint64_t Synth::Voice::phaseAt(std::int64_t frame, std::int64_t now) const {
    const std::int64_t known = std::max(begin, now);
    return phase + step * static_cast<std::uint64_t>(frame - known);
}

void Synth::prepare(std::uint32_t divisor) { cycleFor(divisor); }

const float* Synth::cycleFor(std::uint32_t divisor) {
    const std::size_t harmonics = harmonicCount(divisor);
    if (harmonics == 0) return nullptr;  // a rest, or a pitch too high to hear
    if (cycles_.size() <= harmonics) cycles_.resize(harmonics + 1);
    if (!cycles_[harmonics]) cycles_[harmonics] = buildCycle(harmonics);
    return cycles_[harmonics].get();
}

Synth::Voice* Synth::freeVoice() {
    Voice* soonest = &voices_[0];
    for (Voice& v : voices_) {
        if (v.cycle == nullptr) return &v;
        if (v.fall < soonest->fall) soonest = &v;
    }
    return soonest;  // cannot happen with entries of a note tick or more; the least loss
}

bool Synth::play(const console::SoundEntry& entry, const console::SoundStart& start) {
    if (count_ == pendingCapacity) return false;
    pending_[(head_ + count_) % pendingCapacity] = {entry, start};
    ++count_;
    lastEnd_ = std::max(lastEnd_, start.run + console::noteTicksToNanos(start.ticks + entry.totalTicks()));
    return true;
}

std::int64_t Synth::riseOf(const Pending& p) const { return runOrigin_ + noteTicksToFrames(p.start.ticks); }

void Synth::beginRun(const Pending& p) {
    // Where the run's start falls among the frames of this render; it cannot begin before
    // the frame it may still fade in at, nor overlap the run before it.
    const std::int64_t mapped = renderFrame_ + nanosToFrames(p.start.run - renderClock_);
    const std::int64_t earliest = std::max(position_ + leadFrames, scheduledEnd_);
    runOrigin_ = mapped;
    lag_ = 0;
    if (mapped < earliest && framesToNanos(earliest - mapped) <= maxLag) {
        runOrigin_ = earliest;
        lag_ = framesToNanos(earliest - mapped);
    }
    run_ = p.start.run;
    inRun_ = true;
}

void Synth::takeFront() {
    const Pending p = front();
    head_ = (head_ + 1) % pendingCapacity;
    --count_;
    const console::SoundEntry& entry = p.entry;
    const std::int64_t ticks = p.start.ticks;
    // An entry that comes too late for its fade (a run joined in step with the clock) sounds
    // from the first frame it still can.
    const std::int64_t start = std::max(riseOf(p), position_ + leadFrames);
    const std::int64_t soundEnd = runOrigin_ + noteTicksToFrames(ticks + entry.soundTicks);
    scheduledEnd_ = std::max(scheduledEnd_, runOrigin_ + noteTicksToFrames(ticks + entry.totalTicks()));

    const float* cycle = entry.soundTicks > 0 && soundEnd > start ? cycleFor(entry.divisor) : nullptr;
    // The voice sounding up to this edge carries on if the pitch stays and its fade has not begun.
    const bool carriesOn = open_ != nullptr && cycle != nullptr && open_->divisor == entry.divisor &&
                           open_->fall == start && open_->fall - leadFrames >= position_;
    if (carriesOn) {
        open_->fall = soundEnd;
    } else {
        Voice* previous = open_;
        if (previous != nullptr && previous->fall > start) previous->fall = start;
        const bool crossfade = previous != nullptr && previous->fall == start;
        open_ = nullptr;
        if (cycle != nullptr) {
            Voice& v = *freeVoice();
            v.cycle = cycle;
            v.divisor = entry.divisor;
            v.step = phaseStep(entry.divisor);
            v.rise = start;
            v.begin = start - leadFrames;
            v.fall = soundEnd;
            // A fresh tone rises through zero at its edge; a change of pitch keeps the phase
            // of the tone it replaces at the centre of the crossfade.
            const std::uint64_t phaseAtEdge = crossfade ? previous->phaseAt(start, position_) : 0;
            v.phase = phaseAtEdge - v.step * static_cast<std::uint64_t>(leadFrames);
            open_ = &v;
        }
    }
    // Silence after it: nothing can carry on from this voice.
    if (open_ != nullptr && entry.silentTicks > 0) open_ = nullptr;
}

void Synth::skip(std::int64_t frames) {
    runOrigin_ -= frames;
    scheduledEnd_ -= frames;
    lag_ = 0;
    for (Voice& v : voices_) {
        if (v.cycle == nullptr) continue;
        v.begin -= frames;
        v.rise -= frames;
        v.fall -= frames;
        if (v.fall <= position_ + leadFrames) {
            // Over, or as good as: its fade out would be cut short.
            v.cycle = nullptr;
            if (open_ == &v) open_ = nullptr;
        } else if (v.begin < position_) {
            // Sounding now: it fades in again from here, at the phase it had.
            v.begin = position_;
            v.rise = std::max(v.rise, position_ + leadFrames);
        }
    }
}

console::Nanos Synth::endsAt() const { return lastEnd_; }

bool Synth::idle() const {
    if (count_ > 0 || !speaker_.quiet()) return false;
    return std::all_of(voices_.begin(), voices_.end(), [](const Voice& v) { return v.cycle == nullptr; });
}

void Synth::stop() {
    count_ = 0;
    inRun_ = false;
    open_ = nullptr;
    scheduledEnd_ = position_;
    for (Voice& v : voices_) {
        if (v.cycle == nullptr) continue;
        if (v.begin >= position_) {
            v.cycle = nullptr;  // not heard yet: dropped
        } else {
            v.fall = std::min(v.fall, position_ + leadFrames);  // fade starting now
        }
    }
}
void Synth::renderVoice(Voice& v, float* out, std::size_t frames) {
    const std::int64_t from = std::max(position_, v.begin);
    const std::int64_t to = std::min(position_ + static_cast<std::int64_t>(frames), v.fall + leadFrames);
    if (from >= to) return;
    float* o = out + (from - position_);
    const float* cycle = v.cycle;
    std::uint64_t phase = v.phase;
    const std::uint64_t step = v.step;
    // The fades cover [rise - lead, rise + lead) and [fall - lead, fall + lead); between
    // them the gain is 1 and the loop is just the table read.
    const std::int64_t steadyFrom = std::clamp(v.rise + leadFrames, from, to);
    const std::int64_t steadyTo = std::clamp(v.fall - leadFrames, steadyFrom, to);
    auto sampleAt = [cycle](std::uint64_t p) {
        const std::size_t i = static_cast<std::size_t>(p >> (64 - cycleBits));
        const float frac = static_cast<float>((p >> (40 - cycleBits)) & 0xFFFFFF) * (1.0f / 16777216.0f);
        return cycle[i] + frac * (cycle[i + 1] - cycle[i]);
    };
    auto faded = [&](std::int64_t f) {
        float g = 1.0f;
        const std::int64_t sinceRise = f - v.rise;
        if (sinceRise < leadFrames) g = ramp_[static_cast<std::size_t>(sinceRise + leadFrames)];
        const std::int64_t sinceFall = f - v.fall;
        if (sinceFall >= -leadFrames) g *= 1.0f - ramp_[static_cast<std::size_t>(sinceFall + leadFrames)];
        return g;
    };
    std::int64_t f = from;
    for (; f < steadyFrom; ++f, phase += step) *o++ += faded(f) * sampleAt(phase);
    for (; f < steadyTo; ++f, phase += step) *o++ += sampleAt(phase);
    for (; f < to; ++f, phase += step) *o++ += faded(f) * sampleAt(phase);
    v.phase = phase;
}

void Synth::retireVoices() {
    for (Voice& v : voices_) {
        if (v.cycle != nullptr && v.fall + leadFrames <= position_) v.cycle = nullptr;
    }
}

void Synth::render(float* out, std::size_t frames, console::Nanos clockTime) {
    std::fill_n(out, frames, 0.0f);
    if (inRun_) {
        // How far behind the clock the run now sounds; it began lag_ behind.
        const console::Nanos behind = clockTime - (run_ + framesToNanos(position_ - runOrigin_));
        if (behind > lag_ + maxLag) skip(nanosToFrames(behind));
    }
    renderFrame_ = position_;
    renderClock_ = clockTime;
    std::size_t done = 0;
    while (done < frames) {
        std::int64_t nextTake = INT64_MAX;
        while (count_ > 0) {
            if (!inRun_ || front().start.run != run_) beginRun(front());
            nextTake = riseOf(front()) - leadFrames;
            if (nextTake > position_) break;
            takeFront();
            nextTake = INT64_MAX;
        }
        const auto n = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(frames - done), nextTake - position_));
        for (Voice& v : voices_) {
            if (v.cycle != nullptr) renderVoice(v, out + done, n);
        }
        done += n;
        position_ += static_cast<std::int64_t>(n);
        retireVoices();
    }
    speaker_.process(out, frames);
    for (std::size_t i = 0; i < frames; ++i) out[i] *= amplitude_;
}

void Synth::render(std::int16_t* out, std::size_t frames, console::Nanos clockTime) {
    constexpr std::size_t chunk = 1024;
    float buffer[chunk];
    std::int64_t done = 0;
    while (frames > 0) {
        const std::size_t n = std::min(frames, chunk);
        render(buffer, n, clockTime + framesToNanos(done));
        for (std::size_t i = 0; i < n; ++i) {
            const long v = std::lrint(buffer[i] * 32767.0f);
            out[i] = static_cast<std::int16_t>(std::clamp<long>(v, -32768, 32767));
        }
        out += n;
        frames -= n;
        done += static_cast<std::int64_t>(n);
    }
}

}  // namespace media::tone
