#include "console/music.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace console {

namespace {

// Timer divisors of octave 0, C to B; each octave up halves them, dropping the remainder.
constexpr std::array<std::uint32_t, 12> octaveZeroDivisors{
    18078, 17016, 16070, 15225, 14463, 13559, 12761, 12052, 11418, 10847, 10220, 9642,
};

// Semitone of the letters A to G.
constexpr std::array<int, 7> letterSemitone{9, 11, 0, 2, 4, 5, 7};

// 139825 note ticks make a whole note at tempo 1: four beats of 60 s at 1193182/2048 ticks/s.
constexpr std::uint32_t wholeNoteTicksAtTempoOne = 139825;

class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}
    bool atEnd() {
        skipBlanks();
        return pos_ >= text_.size();
    }
    char next() {
        skipBlanks();
        return static_cast<char>(std::toupper(static_cast<unsigned char>(text_[pos_++])));
    }
    bool peekIs(char c) {
        skipBlanks();
        return pos_ < text_.size() && std::toupper(static_cast<unsigned char>(text_[pos_])) == c;
    }
    // A decimal number, or -1 if none follows.
    int number() {
        skipBlanks();
        int value = -1;
        while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) {
            value = std::min((value < 0 ? 0 : value) * 10 + (text_[pos_] - '0'), 1'000'000);
            ++pos_;
        }
        return value;
    }

private:
    void skipBlanks() {
        while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
    }
    std::string_view text_;
    std::size_t pos_ = 0;
};

}  // namespace

std::uint32_t noteDivisor(int semitone, int octave) {
    // A semitone past B or before C belongs to the neighbouring octave.
    while (semitone < 0) semitone += 12, --octave;
    while (semitone > 11) semitone -= 12, ++octave;
    std::uint32_t divisor = octaveZeroDivisors[static_cast<std::size_t>(semitone)];
    for (int i = 0; i < std::clamp(octave, 0, 6); ++i) divisor /= 2;
    return divisor;
}

std::uint32_t noteTicks(int length, int tempo) {
    const std::uint32_t whole = wholeNoteTicksAtTempoOne / static_cast<std::uint32_t>(tempo);
    return whole / static_cast<std::uint32_t>(length);
}

void parseMusic(std::string_view text, MusicSettings& settings, std::vector<SoundEntry>& notes) {
    Reader in(text);
    while (!in.atEnd()) {
        const char c = in.next();
        if (c >= 'A' && c <= 'G') {
            int semitone = letterSemitone[static_cast<std::size_t>(c - 'A')];
            if (in.peekIs('#') || in.peekIs('+')) {
                in.next();
                ++semitone;
            } else if (in.peekIs('-')) {
                in.next();
                --semitone;
            }
            const std::uint32_t ticks = noteTicks(settings.noteLength, settings.tempo);
            const std::uint32_t silent = ticks / 8;  // the last eighth of every note is silent
            notes.push_back({noteDivisor(semitone, settings.octave), ticks - silent, silent});
        } else if (c == 'L') {
            const int n = in.number();
            if (n >= 1 && n <= 64) settings.noteLength = n;
        } else if (c == 'O') {
            const int n = in.number();
            if (n >= 0 && n <= 6) settings.octave = n;
        } else if (c == 'T') {
            const int n = in.number();
            if (n >= 32 && n <= 255) settings.tempo = n;
        } else if (c == 'M') {
            if (in.atEnd()) break;
            const char mode = in.next();
            if (mode == 'B') settings.background = true;
            if (mode == 'F') settings.background = false;
        }
    }
}

SoundEntry toneEntry(int frequency, int clockTicks) {
    const int f = std::clamp(frequency, 37, 32767);
    const std::int64_t ticks = std::max<std::int64_t>(1, std::int64_t{noteTicksPerClockTick} * std::max(clockTicks, 0));
    return {static_cast<std::uint32_t>(timerHz / f),
            static_cast<std::uint32_t>(std::min<std::int64_t>(ticks, SoundQueue::maxEntryTicks)), 0};
}

}  // namespace console
