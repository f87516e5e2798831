#pragma once

#include <cstdint>
#include <functional>
#include <memory>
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
//   quobb-recording 2            the format and its version, first
//   # a comment                  anywhere; blank lines too
//   option <name>                an option that changes what is shown, before the first key:
//                                  skip-title, caps (none: the game was played without them)
//   <ms> <key>                   one key: milliseconds since the game began, then
//                                  C <hex>     a character, by its Unicode code point
//                                  ENTER, BACKSPACE, LEFT, ESCAPE, OTHER
//                                  END         the end of input
//                                  EOF         the end-of-file key (Ctrl-D): ends an empty line
//                                  CAPSLOCK    the Caps Lock key, pressed
//                                  STOP <n>    the program was stopped, with exit status n
//                                  QUIT        the player closed the program (its window)
//
// Times never go back. Keys after END, STOP or QUIT are refused. Version 1, written before
// recordings carried their options, is read too: it was played with whatever options its
// replay is given.
struct RecordedKey {
    std::int64_t milliseconds = 0;
    Key key;
    friend bool operator==(const RecordedKey&, const RecordedKey&) = default;
};

// The options a game was played with that change what it shows: a replay takes them from
// the recording.
struct RecordedOptions {
    bool skipTitle = false;  // no title: the first room at once
    bool caps = false;       // letters typed are taken as upper case
    friend bool operator==(const RecordedOptions&, const RecordedOptions&) = default;
};

// The keys of a recording one at a time: from memory, or read from its file as they are
// played, so that a replay holds one line of it, whatever its length.
class KeySource {
public:
    virtual ~KeySource() = default;
    // The next key, nothing after the last; a recording read as it is played may throw
    // RecordingError (its file changed since it was checked) or std::runtime_error (a read).
    virtual std::optional<RecordedKey> next() = 0;
};

struct Recording {
    // False for version 1: the options are not known, and are the replay's own.
    bool carriesOptions = true;
    RecordedOptions options;
    std::vector<RecordedKey> keys;
    // A recording read as it is played stands here instead of `keys` (which are then none);
    // whether it has keys and whether its last ends the input are known from reading it
    // through once.
    std::shared_ptr<KeySource> stream;
    bool streamHasKeys = false;
    bool streamEnded = false;
    // The last key ends the game's input (END, STOP, QUIT): nothing may follow it.
    bool ended() const;
    // No key at all: a game that has not begun.
    bool empty() const;
    // The keys from the first, as the front ends that play it take them.
    std::shared_ptr<KeySource> takeKeys();
    friend bool operator==(const Recording&, const Recording&) = default;
};

// A recording that cannot be played: what is wrong, and on which line (from 1). The kind
// lets a program say it in a player's words.
struct RecordingError : std::runtime_error {
    enum class Kind {
        Damaged,        // a line that is not one of a recording
        NotARecording,  // its first line is not a recording's header (binary data, say)
        OtherVersion,   // a recording's header, of a version this program does not read
        Empty,          // nothing at all
        CutShort,       // the last line has no line end (where whole lines are asked for)
    };
    RecordingError(std::int64_t line, const std::string& what, Kind kind = Kind::Damaged)
        : std::runtime_error("line " + std::to_string(line) + ": " + what), line(line), kind(kind) {}
    std::int64_t line;
    Kind kind;
    // From a RecordingReader: the bytes of the lines before the one that is wrong, all sound.
    std::uint64_t goodBytes = 0;
};

inline constexpr std::string_view recordingHeader = "quobb-recording 2";
inline constexpr std::string_view firstRecordingHeader = "quobb-recording 1";
// No line that a recording is written with comes near it: a longer one is not a recording's
// (binary data, say), and is refused rather than gathered.
inline constexpr std::size_t maxRecordingLineBytes = 1024;

// Where a recording's text comes from, a piece at a time: puts up to `size` bytes in
// `buffer` and gives how many, 0 at the end. May throw (a read that failed).
using RecordingSource = std::function<std::size_t(char* buffer, std::size_t size)>;

// Reads a recording a line at a time, in memory that does not grow with its length: its
// header and options when it is made, then a key at each next(). Throws RecordingError.
class RecordingReader final : public KeySource {
public:
    // `wholeLines`: a last line with no line end is refused (a saved game is not guessed at).
    explicit RecordingReader(RecordingSource source, bool wholeLines = false);

    bool carriesOptions() const { return carriesOptions_; }
    const RecordedOptions& options() const { return options_; }
    std::optional<RecordedKey> next() override;
    // The lines read so far, and the bytes up to the end of the last whole one.
    std::int64_t lines() const { return line_; }
    std::uint64_t wholeLineBytes() const { return wholeBytes_; }

private:
    void readStart();
    std::optional<RecordedKey> readNext();
    // The next line without its line end, false at the end of the text.
    bool readLine(std::string_view& line);
    // The key on a line that is neither blank, a comment nor an option.
    RecordedKey keyOn(std::string_view line);

    RecordingSource source_;
    bool wholeLines_;
    std::vector<char> chunk_;
    std::size_t at_ = 0;
    std::size_t filled_ = 0;
    bool sourceDone_ = false;
    std::string partial_;
    std::int64_t line_ = 0;
    std::uint64_t wholeBytes_ = 0;
    std::uint64_t lineStart_ = 0;  // the bytes before the line being read
    bool carriesOptions_ = true;
    RecordedOptions options_;
    std::optional<RecordedKey> first_;  // read while looking for the options' end
    bool anyKey_ = false;
    std::int64_t lastMilliseconds_ = 0;
    bool ended_ = false;
};

// One line of the text for `key` (with its line end).
std::string recordingLine(const RecordedKey& key);
// The header and the option lines that begin a recording made with `options`.
std::string recordingStart(const RecordedOptions& options);
// Reads a whole recording into memory; throws RecordingError.
Recording readRecording(std::string_view text);
// Its keys alone.
std::vector<RecordedKey> parseRecording(std::string_view text);
// The names of the options that `given` turns on and `recorded` does not (as on the command
// line: "--caps"), "" if none: a replay cannot take them, they would change what it shows.
// None for a recording that carries no options.
std::string optionsAgainst(const Recording& recorded, const RecordedOptions& given);
// The options a replay of `recorded` is played with, `given` those asked for.
RecordedOptions replayOptions(const Recording& recorded, const RecordedOptions& given);

// A front end standing in front of another: it draws, hands the display back and names the
// transcript's reader as the one behind it does; only the keys are its own.
class ForwardingFrontEnd : public FrontEnd {
public:
    void show(const Screen& screen) override { inner_.show(screen); }
    void finish(const Screen& screen) override { inner_.finish(screen); }
    TranscriptReader* transcriptReader() override { return inner_.transcriptReader(); }
    Transcript::Echo transcriptEcho() const override { return inner_.transcriptEcho(); }
    bool takeRepainted() override { return inner_.takeRepainted(); }
    bool closing() const override { return inner_.closing(); }

protected:
    explicit ForwardingFrontEnd(FrontEnd& inner) : inner_(inner) {}
    FrontEnd& inner_;
};

// Records every key another front end gives, on `clock`, to `write` (the header and the
// options first, then one line a key, each handed over as soon as it is known, so a killed
// game keeps its keys).
class RecordingFrontEnd final : public ForwardingFrontEnd {
public:
    using Writer = void (*)(void* context, std::string_view text);
    RecordingFrontEnd(FrontEnd& inner, const Clock& clock, Writer write, void* context,
                      const RecordedOptions& options = {});

    std::optional<Key> takeKey() override;
    WaitOn waitOn() const override { return inner_.waitOn(); }

private:
    const Clock& clock_;
    Nanos start_;
    Writer write_;
    void* context_;
};

// Plays a recording in place of the keyboard: each key at its time on `clock` (at once in
// virtual time), then the end of input. The front end still draws, and a stop (Ctrl-C, a
// closed window) still ends the program, through the driver's wait: its keys are not read.
class ReplayFrontEnd final : public ForwardingFrontEnd {
public:
    ReplayFrontEnd(FrontEnd& inner, Clock& clock, std::vector<RecordedKey> keys);
    ReplayFrontEnd(FrontEnd& inner, Clock& clock, Recording recording);

    // The next key once its time has come; the end of input after the last.
    std::optional<Key> takeKey() override;
    // The next key's time: nothing else is waited on.
    WaitOn waitOn() const override;

private:
    std::optional<Nanos> nextAt() const;
    Key take();

    Clock& clock_;
    Nanos start_;
    std::shared_ptr<KeySource> keys_;
    std::optional<RecordedKey> next_;
};

// A saved game played on: the recording's keys at once on `clock` (which is in its virtual
// time), then, after `clock.catchUp()` and `caughtUp`, the keys of the front end behind it,
// each handed to `write` as one whole line of the recording as soon as it is given. The
// player leaving (the end of input, a stop, a closed window) is not written: the game can be
// continued again. A recording that has ended gives its keys and never the keyboard's.
class ContinuingFrontEnd final : public ForwardingFrontEnd {
public:
    using Writer = RecordingFrontEnd::Writer;
    ContinuingFrontEnd(FrontEnd& inner, CatchUpClock& clock, std::vector<RecordedKey> keys, Writer write, void* context,
                       void (*caughtUp)(void* context));
    ContinuingFrontEnd(FrontEnd& inner, CatchUpClock& clock, Recording recording, Writer write, void* context,
                       void (*caughtUp)(void* context));

    // The next recorded key (the end of input once a finished recording has been played);
    // once they are all given, the clock caught up, the keys of the front end behind it.
    std::optional<Key> takeKey() override;
    WaitOn waitOn() const override;
    // The last key given ended the input (the player left, or the recording's own end).
    bool inputEnded() const { return inputEnded_; }
    // Every recorded key has been given: the keyboard plays now.
    bool caughtUp() const { return !next_; }
    // Once the game has ended by itself: the end of the recording, written as its last line.
    void writeEnd();

private:
    void catchUp();
    void noteLive(const Key& key);

    CatchUpClock& clock_;
    std::shared_ptr<KeySource> keys_;
    std::optional<RecordedKey> next_;
    bool recordingEnded_ = false;  // its own end (END, STOP, QUIT) has been given
    Writer write_;
    void* context_;
    void (*caughtUp_)(void* context);
    bool inputEnded_ = false;
};

}  // namespace console
