#include "front_ends/web/web_sound.h"

#include <emscripten.h>

#include <algorithm>

// Mono samples at the synth's rate whose first frame sounds at `startSeconds` on the game's clock.
// The JavaScript inside is left as it is written ("!==" stays whole).
// clang-format off
EM_JS(void, quobb_page_schedule_samples, (const float* samples, int count, double startSeconds), {
    QuobbPage.scheduleSamples(HEAPF32.subarray(samples >> 2, (samples >> 2) + count), startSeconds);
});
// For tools and tests: one entry, its pitch and when it sounds on the game's clock.
EM_JS(void, quobb_page_sound_entry, (double frequency, double startSeconds, double soundSeconds), {
    QuobbPage.soundEntry(frequency, startSeconds, soundSeconds);
});
EM_JS(void, quobb_page_flush_at, (double clockMillis), { QuobbPage.flushSoundAt(clockMillis); });
EM_JS(void, quobb_page_stop_sound, (), { QuobbPage.stopSound(); });
// How long after its time on the game's clock a sample is heard, in milliseconds.
EM_JS(double, quobb_page_sound_latency, (), { return QuobbPage.soundLatencyMillis(); });
// clang-format on

namespace front_ends::web {

namespace {

// The page's gain control sets the loudness; the samples are rendered at full volume.
constexpr int renderVolume = 100;
constexpr std::int64_t leadFrames = media::tone::Synth::leadFrames;
constexpr console::Nanos leadNanos = leadFrames * 1'000'000'000 / media::tone::frameRate;
// What the speaker's filter may still ring after the last fade: rendered, then cut.
constexpr std::int64_t tailFrames = media::tone::frameRate / 20;
constexpr std::size_t chunkFrames = 4096;

}  // namespace

WebSound::WebSound(media::tone::Voicing voicing) : synth_(renderVolume, voicing) {}

WebSound::~WebSound() = default;

double WebSound::secondsAt(std::int64_t streamFrames) const {
    return static_cast<double>(streamClock_) / 1e9 + static_cast<double>(streamFrames) / media::tone::frameRate;
}

void WebSound::play(const console::SoundEntry& entry, const console::SoundStart& start) {
    const console::Nanos at = start.at();
    if (!streaming_) {
        // The stream opens one fade's half before the edge, so the edge is its lead'th frame.
        streaming_ = true;
        streamClock_ = at - leadNanos;
        streamFrame_ = synth_.position();
    }
    synth_.play(entry, start);
    const console::Nanos end = at + console::noteTicksToNanos(entry.totalTicks());
    if (entry.soundTicks > 0 && entry.divisor > 0) {
        quobb_page_sound_entry(media::tone::Synth::pitchHz(entry.divisor), static_cast<double>(at) / 1e9,
                               static_cast<double>(console::noteTicksToNanos(entry.soundTicks)) / 1e9);
    }
    // Up to where a following entry would begin its fade: nothing rendered can then clash with it.
    renderUntil(end - leadNanos);
    quobb_page_flush_at(static_cast<double>(end) / 1e6);
}

void WebSound::renderUntil(console::Nanos clockTime) {
    const double wanted = static_cast<double>(clockTime - streamClock_) * media::tone::frameRate / 1e9;
    const auto target = static_cast<std::int64_t>(wanted + 0.999999);
    while (renderedFrames() < target) {
        const std::int64_t from = renderedFrames();
        const auto n = static_cast<std::size_t>(std::min<std::int64_t>(target - from, chunkFrames));
        samples_.resize(n);
        synth_.render(samples_.data(), n, streamClock_ + from * 1'000'000'000 / media::tone::frameRate);
        quobb_page_schedule_samples(samples_.data(), static_cast<int>(n), secondsAt(from));
    }
}

void WebSound::flush() {
    if (!streaming_) return;
    const std::int64_t end = renderedFrames() + leadFrames + tailFrames;
    while (!synth_.idle() && renderedFrames() < end) {
        const std::int64_t from = renderedFrames();
        const auto n = static_cast<std::size_t>(std::min<std::int64_t>(end - from, chunkFrames));
        samples_.resize(n);
        synth_.render(samples_.data(), n, streamClock_ + from * 1'000'000'000 / media::tone::frameRate);
        quobb_page_schedule_samples(samples_.data(), static_cast<int>(n), secondsAt(from));
    }
    synth_.stop();
    streaming_ = false;
}

void WebSound::stopNow() {
    synth_.stop();
    streaming_ = false;
    quobb_page_stop_sound();
}

console::Nanos WebSound::latency() const {
    return static_cast<console::Nanos>(quobb_page_sound_latency() * 1e6) + leadNanos;
}

}  // namespace front_ends::web
