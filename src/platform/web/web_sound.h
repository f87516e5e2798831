#pragma once

#include <optional>
#include <vector>

#include "console/clock.h"
#include "console/sound_queue.h"
#include "platform/audio/synth.h"

namespace platform::web {

// Renders each entry with the same band-limited synthesis as the native output and hands
// the samples to the page, which schedules them on the audio context's clock at the entry's
// start on the game's clock.
class WebSound {
public:
    WebSound();
    // `start` is on the game's clock (WebClock); the entry's sound begins exactly there.
    void play(const console::SoundEntry& entry, console::Nanos start);
    // Silences everything scheduled that has not yet been heard.
    void stopNow();

private:
    std::optional<console::SoundEntry> pending_;
    audio::Synth synth_;
    std::vector<float> samples_;
};

}  // namespace platform::web
