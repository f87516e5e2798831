#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "console/sound_queue.h"

namespace console {

// Settings a music string changes; they carry over from one string to the next.
struct MusicSettings {
    int octave = 4;
    int noteLength = 4;  // 1/n of a whole note
    int tempo = 120;     // quarter notes per minute
    bool background = false;
};

// Timer divisor of the note `semitone` (0 = C ... 11 = B) in `octave` (0 to 6).
std::uint32_t noteDivisor(int semitone, int octave);

// Note ticks of a note of length 1/n at `tempo`: whole = 139825 div tempo, note = whole div n.
std::uint32_t noteTicks(int length, int tempo);

// Reads a music macro string, appending one entry per note to `notes` and updating
// `settings`. Blanks are skipped, letters may be of either case; L n, O n, T n, MB, MF and
// the notes A to G (with # or + for sharp, - for flat) are understood, anything else skipped.
void parseMusic(std::string_view text, MusicSettings& settings, std::vector<SoundEntry>& notes);

// One tone of `frequency` Hz for `clockTicks` clock ticks, with no silence after it.
SoundEntry toneEntry(int frequency, int clockTicks);

}  // namespace console
