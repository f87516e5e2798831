#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "console/clock.h"
#include "console/front_end.h"

namespace console {

// A recording: every key the game was given, with its time on the game's clock. As text:
//
//   quobb-recording 1            the format and its version, first
//   # a comment                  anywhere; blank lines too
//   <ms> <key>                   one key: milliseconds since the game began, then
//                                  C <hex>     a character, by its Unicode code point
//                                  ENTER, BACKSPACE, LEFT, ESCAPE, OTHER
//                                  END         the end of input
//                                  STOP <n>    the program was stopped, with exit status n
//
// Times never go back. Keys after END or STOP are refused.
struct RecordedKey {
    std::int64_t milliseconds = 0;
    Key key;
    friend bool operator==(const RecordedKey&, const RecordedKey&) = default;
};

// A recording that cannot be played: what is wrong, and on which line (from 1).
struct RecordingError : std::runtime_error {
    RecordingError(int line, const std::string& what)
        : std::runtime_error("line " + std::to_string(line) + ": " + what), line(line) {}
    int line;
};

inline constexpr std::string_view recordingHeader = "quobb-recording 1";
// Longer recordings are refused rather than read: no game needs a tenth of it.
inline constexpr std::size_t maxRecordingBytes = 16u << 20;

// One line of the text for `key` (with its line end).
std::string recordingLine(const RecordedKey& key);
// Reads a whole recording; throws RecordingError.
std::vector<RecordedKey> parseRecording(std::string_view text);

// A front end standing in front of another: it draws, hands the display back and names the
// transcript's reader as the one behind it does; only the keys are its own.
class ForwardingFrontEnd : public FrontEnd {
public:
    void show(const Screen& screen) override { inner_.show(screen); }
    void finish(const Screen& screen) override { inner_.finish(screen); }
    TranscriptReader* transcriptReader() override { return inner_.transcriptReader(); }
    Transcript::Echo transcriptEcho() const override { return inner_.transcriptEcho(); }
    bool takeRepainted() override { return inner_.takeRepainted(); }

protected:
    explicit ForwardingFrontEnd(FrontEnd& inner) : inner_(inner) {}
    FrontEnd& inner_;
};

// Records every key another front end gives, on `clock`, to `write` (the header first, then
// one line a key, each handed over as soon as it is known, so a killed game keeps its keys).
class RecordingFrontEnd final : public ForwardingFrontEnd {
public:
    using Writer = void (*)(void* context, std::string_view text);
    RecordingFrontEnd(FrontEnd& inner, const Clock& clock, Writer write, void* context);

    Key waitKey() override;
    // Notes `key`, given now, for a driver that hands the game its keys itself.
    void record(const Key& key);

private:
    const Clock& clock_;
    Nanos start_;
    Writer write_;
    void* context_;
};

// Plays a recording in place of the keyboard: each key at its time on `clock` (at once in
// virtual time), then the end of input. The front end still draws, and a stop (Ctrl-C, a
// closed window) still ends the program: its keys are not read.
class ReplayFrontEnd final : public ForwardingFrontEnd {
public:
    ReplayFrontEnd(FrontEnd& inner, Clock& clock, std::vector<RecordedKey> keys);

    Key waitKey() override;
    // For a driver that never blocks: when the next key is due (nothing: the recording has
    // ended, and the next key is the end of input), and that key, taken.
    std::optional<Nanos> nextAt() const;
    Key take();

private:
    Clock& clock_;
    Nanos start_;
    std::vector<RecordedKey> keys_;
    std::size_t next_ = 0;
};

}  // namespace console
