#include "media/tone/speaker.h"

#include <cmath>
#include <complex>
#include <numbers>

namespace media::tone {

namespace {

// The voicing: one high shelf, 3.5 dB down at the top and halfway there at 5 kHz, reached
// gradually. Measured on the opening music (bench/speaker_levels): the top octave (4 to 8 kHz,
// where the square waves are almost sines and sound shrill) comes down 2.0 dB, its highest
// note 2.7 dB, the octave below 0.9 dB, octave 4 0.4 dB, and the three lowest octaves stay
// within 0.2 dB; the music's loudness drops 0.7 LU. A cut alone never raises a peak here: the
// peaks stay at or under flat's at every volume. There is deliberately no high-pass for the
// bass: it would tilt the low square waves' flat tops, and each edge would then overshoot by
// up to 5 dB.
constexpr double shelfHz = 5000.0;
constexpr double shelfDb = -3.5;
constexpr double shelfSlope = 0.6;  // below 1: a gentle, gradual step

// Below this a filter's state is inaudible (-160 dBFS); it is then cleared to exact zero.
constexpr double quietLevel = 1e-8;

}  // namespace

Speaker::Speaker(Voicing voicing, double sampleRate) : flat_(voicing == Voicing::Flat), sampleRate_(sampleRate) {
    // Coefficients after the well-known audio-EQ cookbook formulas (bilinear transform).
    {
        const double a = std::pow(10.0, shelfDb / 40);
        const double w = 2 * std::numbers::pi * shelfHz / sampleRate;
        const double c = std::cos(w);
        const double alpha = std::sin(w) / 2 * std::sqrt((a + 1 / a) * (1 / shelfSlope - 1) + 2);
        const double r = 2 * std::sqrt(a) * alpha;
        const double a0 = (a + 1) - (a - 1) * c + r;
        Biquad& shelf = stages_[0];
        shelf.b0 = a * ((a + 1) + (a - 1) * c + r) / a0;
        shelf.b1 = -2 * a * ((a - 1) + (a + 1) * c) / a0;
        shelf.b2 = a * ((a + 1) + (a - 1) * c - r) / a0;
        shelf.a1 = 2 * ((a - 1) - (a + 1) * c) / a0;
        shelf.a2 = ((a + 1) - (a - 1) * c - r) / a0;
    }
}

void Speaker::process(float* x, std::size_t frames) {
    if (flat_) return;
    // Silence into a tail that has died away: the state is cleared, so that silence is exact
    // zeros again (and no denormals are ever computed).
    bool silentIn = true;
    for (std::size_t i = 0; i < frames && silentIn; ++i) silentIn = x[i] == 0.0f;
    if (silentIn) {
        bool dying = true;
        for (const Biquad& f : stages_) dying = dying && f.ringing() < quietLevel;
        if (dying) {
            for (Biquad& f : stages_) f.silence();
            return;
        }
    }
    for (Biquad& f : stages_) f.process(x, frames);
}

bool Speaker::quiet() const {
    if (flat_) return true;
    for (const Biquad& f : stages_) {
        if (f.ringing() != 0) return false;
    }
    return true;
}

double Speaker::gainAt(double hz) const {
    if (flat_) return 1.0;
    const std::complex<double> z = std::polar(1.0, -2 * std::numbers::pi * hz / sampleRate_);  // z^-1
    std::complex<double> h = 1.0;
    for (const Biquad& f : stages_) h *= f.response(z);
    return std::abs(h);
}

}  // namespace media::tone
