// The voicing measured: the opening music's level per octave, flat and through the
// small-speaker voicing, as RMS and as K-weighted loudness (ITU-R BS.1770); the whole
// music's integrated loudness and peak in each voicing; the worst peak of any note the
// music language can play; and the voicing's response. Markdown, for docs/developing.md.
// usage: speaker_levels [volume]   (default 50)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "console/music.h"
#include "media/tone/loudness.h"
#include "media/tone/speaker.h"
#include "media/tone/synth.h"

namespace {

using media::tone::Synth;
using media::tone::Voicing;

constexpr Voicing voicings[] = {Voicing::Flat, Voicing::SmallSpeaker};
int volume = 50;

// The opening music's notes: A, B, C and D, each from octave 6 down to 1, half notes at
// tempo 120 (510 note ticks of sound, 72 of silence).
std::vector<console::SoundEntry> openingMusic() {
    std::vector<console::SoundEntry> notes;
    for (int semitone : {9, 11, 0, 2}) {
        for (int octave = 6; octave >= 1; --octave) notes.push_back({console::noteDivisor(semitone, octave), 510, 72});
    }
    return notes;
}

std::vector<float> render(const std::vector<console::SoundEntry>& notes, Voicing voicing) {
    Synth synth(volume, voicing);
    std::int64_t ticks = 0;
    for (const auto& n : notes) {
        synth.play(n, {0, ticks});
        ticks += n.totalTicks();
    }
    std::vector<float> x(static_cast<std::size_t>(media::tone::noteTicksToFrames(ticks) + 4800));
    synth.render(x.data(), x.size(), 0);
    return x;
}

double db(double power) { return 10 * std::log10(power); }
double fromDb(double d) { return std::pow(10.0, d / 10); }

double peakOf(const std::vector<float>& x) {
    float peak = 0;
    for (float v : x) peak = std::max(peak, std::abs(v));
    return peak;
}

struct Level {
    double rms;       // dBFS
    double loudness;  // LKFS
};

// One half note alone, measured over its steady middle.
Level noteLevel(std::uint32_t divisor, Voicing voicing) {
    const auto x = render({{divisor, 510, 72}}, voicing);
    const auto from = x.size() / 4;
    const auto n = x.size() / 4;
    double power = 0;
    for (std::size_t i = from; i < from + n; ++i) power += static_cast<double>(x[i]) * x[i];
    const auto k = media::tone::kWeighted(x.data(), x.size());
    double kPower = 0;
    for (std::size_t i = from; i < from + n; ++i) kPower += k[i] * k[i];
    return {db(power / static_cast<double>(n)), -0.691 + db(kPower / static_cast<double>(n))};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) volume = std::atoi(argv[1]);
    std::printf("Opening music at --volume %d, each note alone over its steady middle (4 notes an octave,\n", volume);
    std::printf("power-averaged):\n\n");
    std::printf(
        "| octave | notes (Hz) | flat RMS | voiced RMS | change | flat loudness | voiced loudness | change |\n");
    std::printf("|---|---|---|---|---|---|---|---|\n");
    for (int octave = 6; octave >= 1; --octave) {
        double rms[2] = {0, 0};
        double loud[2] = {0, 0};
        char names[64];
        int len = 0;
        for (int semitone : {9, 11, 0, 2}) {
            const std::uint32_t divisor = console::noteDivisor(semitone, octave);
            len += std::snprintf(names + len, sizeof names - static_cast<std::size_t>(len), "%s%.0f", len ? " " : "",
                                 Synth::pitchHz(divisor));
            for (int v = 0; v < 2; ++v) {
                const Level l = noteLevel(divisor, voicings[v]);
                rms[v] += fromDb(l.rms) / 4;
                loud[v] += fromDb(l.loudness) / 4;
            }
        }
        std::printf("| %d | %s | %.1f dBFS | %.1f dBFS | %+.1f dB | %.1f LKFS | %.1f LKFS | %+.1f LU |\n", octave,
                    names, db(rms[0]), db(rms[1]), db(rms[1] / rms[0]), db(loud[0]), db(loud[1]),
                    db(loud[1] / loud[0]));
    }

    const auto music = openingMusic();
    std::printf("\n| the whole opening music | flat | voiced | change |\n|---|---|---|---|\n");
    const auto flat = render(music, Voicing::Flat);
    const auto voiced = render(music, Voicing::SmallSpeaker);
    const double lf = media::tone::integratedLoudness(flat.data(), flat.size());
    const double lv = media::tone::integratedLoudness(voiced.data(), voiced.size());
    std::printf("| integrated loudness (BS.1770, gated) | %.1f LKFS | %.1f LKFS | %+.1f LU |\n", lf, lv, lv - lf);
    const double pf = 20 * std::log10(peakOf(flat));
    const double pv = 20 * std::log10(peakOf(voiced));
    std::printf("| sample peak | %.2f dBFS | %.2f dBFS | %+.2f dB |\n", pf, pv, pv - pf);

    // Every pitch the music language has, octaves 0 to 6, alone: the voicing's worst peak.
    double worst = -100;
    double worstHz = 0;
    for (int octave = 0; octave <= 6; ++octave) {
        for (int semitone = 0; semitone < 12; ++semitone) {
            const std::uint32_t divisor = console::noteDivisor(semitone, octave);
            const double d = 20 * std::log10(peakOf(render({{divisor, 300, 0}}, Voicing::SmallSpeaker)) /
                                             peakOf(render({{divisor, 300, 0}}, Voicing::Flat)));
            if (d > worst) {
                worst = d;
                worstHz = Synth::pitchHz(divisor);
            }
        }
    }
    std::printf("\nWorst voiced peak against flat, over all 84 pitches: %+.2f dB (%.0f Hz)\n", worst, worstHz);

    const media::tone::Speaker speaker(Voicing::SmallSpeaker, 48000);
    std::printf("\nThe voicing's response:");
    for (double hz : {100, 250, 500, 1000, 2000, 3000, 4000, 5000, 6000, 8000, 12000, 16000}) {
        std::printf(" %.0f Hz %+.1f dB;", hz, 20 * std::log10(speaker.gainAt(hz)));
    }
    std::printf("\n");
}
