#include "platform/web/web_sound.h"

#include <emscripten.h>

// The page's audio side: a buffer of mono samples at the synth's rate whose first frame sounds
// at `startSeconds` on the game's clock; the sound's own edge is `leadSeconds` later.
EM_JS(void, quobb_page_schedule_sound,
      (const float* samples, int count, double startSeconds, double leadSeconds, double frequency,
       double soundSeconds),
      { QuobbPage.scheduleSound(HEAPF32.subarray(samples >> 2, (samples >> 2) + count), startSeconds,
                                leadSeconds, frequency, soundSeconds); });
EM_JS(void, quobb_page_stop_sound, (), { QuobbPage.stopSound(); });

namespace platform::web {

namespace {

// The page's gain control sets the loudness; the samples are rendered at full volume.
constexpr int renderVolume = 100;

}  // namespace

WebSound::WebSound()
    : synth_(
          [this](console::SoundEntry& out) {
              if (!pending_) return false;
              out = *pending_;
              pending_.reset();
              return true;
          },
          renderVolume) {}

void WebSound::play(const console::SoundEntry& entry, console::Nanos start) {
    using audio::Synth;
    if (entry.soundTicks == 0 || entry.divisor == 0) return;
    // Each entry is a run of its own: it opens leadFrames into the buffer and its fade out
    // ends leadFrames after its edge. Back-to-back entries overlap by their fades, which add
    // up to a crossfade.
    pending_ = entry;
    const std::int64_t frames =
        Synth::leadFrames + audio::noteTicksToFrames(entry.soundTicks) + Synth::leadFrames;
    samples_.resize(static_cast<std::size_t>(frames));
    synth_.render(samples_.data(), samples_.size());
    synth_.stop();  // the entry is over; the next play opens a new run
    const double lead = static_cast<double>(Synth::leadFrames) / audio::frameRate;
    const double soundSeconds = static_cast<double>(console::noteTicksToNanos(entry.soundTicks)) / 1e9;
    quobb_page_schedule_sound(samples_.data(), static_cast<int>(samples_.size()),
                              static_cast<double>(start) / 1e9 - lead, lead, Synth::pitchHz(entry.divisor),
                              soundSeconds);
}

void WebSound::stopNow() {
    synth_.stop();
    quobb_page_stop_sound();
}

}  // namespace platform::web
