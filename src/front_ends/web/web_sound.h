#pragma once

#include <cstdint>
#include <vector>

#include "console/clock.h"
#include "console/sound_queue.h"
#include "media/tone/synth.h"

namespace front_ends::web {

// The page's sound: the queue's entries rendered by the same synthesiser as the native
// output, in chunks that the page schedules back to back on the audio context's clock, each
// at its exact time on the game's clock. A chunk ends where the next entry could begin its
// fade, so a run that goes on is rendered without a seam; the end of a run is rendered when
// its time comes with nothing after it (the page's timer calls flush).
class WebSound final : public console::SoundOutput {
public:
    explicit WebSound(media::tone::Voicing voicing);
    ~WebSound() override;

    void play(const console::SoundEntry& entry, const console::SoundStart& start) override;
    void stopNow() override;
    console::Nanos latency() const override;

    // The last entry's end has come and nothing follows: render its fade and what the
    // speaker still rings, and close the stream.
    void flush();

private:
    // Renders from where the stream stands up to `clockTime` (a frame boundary at most one
    // frame later) and hands it to the page.
    void renderUntil(console::Nanos clockTime);
    std::int64_t renderedFrames() const { return synth_.position() - streamFrame_; }
    double secondsAt(std::int64_t streamFrames) const;

    media::tone::Synth synth_;
    bool streaming_ = false;
    console::Nanos streamClock_ = 0;  // the stream's first frame, on the game's clock
    std::int64_t streamFrame_ = 0;    // the synth's position at that frame
    std::vector<float> samples_;
};

}  // namespace front_ends::web
