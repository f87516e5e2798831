#pragma once

#include <array>
#include <cstddef>

#include "media/tone/biquad.h"

namespace media::tone {

// How the tone generator's output is coloured before it reaches the device.
enum class Voicing {
    SmallSpeaker,  // as through a small speaker: the highest notes softened
    Flat,          // the band-limited square waves exactly as synthesised
};

// A fixed, gentle response applied after synthesis: a high shelf that cuts 3.5 dB at the top,
// about 2 dB at 5 kHz (where the top octave's tones sound shrill), under 0.5 dB below 2 kHz;
// no note of the music moves by more than 3 dB, and no peak rises above the flat one.
// Linear and time-invariant, so it adds no aliasing, no clicks, and changes no pitch; Flat
// leaves every sample as it is.
class Speaker {
public:
    Speaker(Voicing voicing, double sampleRate);

    // Filters `frames` samples in place.
    void process(float* x, std::size_t frames);
    // True when the filter holds nothing: silence in gives exact zeros out.
    bool quiet() const;
    // The response's gain at `hz`, as a linear factor.
    double gainAt(double hz) const;

private:
    bool flat_;
    double sampleRate_;
    std::array<Biquad, 1> stages_{};
};

}  // namespace media::tone
