#pragma once

#include <array>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/clock.h"
#include "console/console_speed.h"
#include "console/front_end.h"
#include "console/music.h"
#include "console/screen.h"
#include "console/sound_queue.h"
#include "console/step_queue.h"
#include "console/transcript.h"

namespace console {

// Thrown by endProgram (and by an interrupted wait) to unwind the game to the program
// entry, which returns `status` to the operating system.
struct ProgramExit {
    int status = 0;
};

// The screen, line-input and sound services through which the whole game prints, reads and
// sounds. It cannot tell which front end it runs on: it paces the screen, keeps the
// transcript and edits the line itself, and the front end only draws and reads keys.
//
// It never waits. Each operation is queued as data and played at once if nothing ahead of
// it is waiting for a time (a frame of pacing, a pause, room in the sound queue, foreground
// music, the last note at the end); whoever owns the clock calls advance when the time it
// names has come. So the game runs through a whole sequence in one call, and what it has
// still to show is part of the console's saved state at every moment.
class Console {
public:
    struct Options {
        // Console speed: every state a cell takes stays on show for a display frame, waited
        // for on the clock before the front end is asked to show it. Off in virtual time.
        bool paced = false;
        // Caps Lock, as the old keyboard had it: letters typed are taken as upper case (the
        // game knows no lower case). Off, a lower-case letter stays lower case. The Caps
        // Lock key turns it on or off from then on.
        bool capsLock = false;
    };

    Console(FrontEnd& frontEnd, Clock& clock, SoundQueue& sound, Options options);
    Console(FrontEnd& frontEnd, Clock& clock, SoundQueue& sound) : Console(frontEnd, clock, sound, Options{}) {}
    ~Console();
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    // All 25 rows become blanks in the current colours; cursor to row 1, column 1.
    void clearScreen();
    // Does nothing, and is meant to: the title calls it as one of the console's operations,
    // but no function-key legend is ever shown, so there is nothing to hide.
    void hideKeyLine();
    // A change of mode blanks the screen, resets the colours and homes the cursor; selecting
    // the mode already in force changes nothing.
    void setScreenMode(int mode, int colourSwitch, int page);
    // Colours for what is written from now on; the border changes at once.
    void setColors(int foreground, int background, int border);
    // Puts the cursor at row, column (clamped to the screen); writes nothing.
    void moveCursor(int row, int column);
    // Writes at the cursor; a text longer than the room left on the row starts a new one.
    void printText(std::string_view text);
    // Writes a number in the number format, under the same fit rule as printText.
    void printNumber(float value);
    void endLine();
    void printLine(std::string_view text);
    // What the drawing on the screen so far reads as, for the transcript's readers: a screen
    // reader says `text`, one line, and not the picture (a word drawn a letter a row). The
    // screen does not change.
    void describeDrawing(std::string_view text);
    // Shows the prompt, then each key goes to takeKey, which gives the command once Enter
    // ends the line. A key is taken only once everything queued has played (idle and
    // reading); any other is ignored. At the end of input the program ends as by
    // endProgram; an Interrupt ends it at once, as by interrupt, and throws ProgramExit.
    void beginRead(std::string_view prompt);
    std::optional<std::string> takeKey(const Key& key);
    // A line is being read: its prompt is up and Enter has not yet come.
    bool reading() const { return reading_; }
    // Letters typed now are taken as upper case.
    bool capsLock() const { return options_.capsLock; }
    // The notes of a music macro string go to the sound queue; in foreground mode what
    // comes after waits until they have nearly finished.
    void playMusic(std::string_view music);
    // One tone; what comes after waits only while the sound queue is full.
    void playTone(int frequency, int clockTicks);
    // Every queued sound is let finish, the display is handed back and the program ends
    // (finished() gives 0). Throws ProgramExit to unwind the caller at once; the end itself
    // comes when advance has played it out.
    [[noreturn]] void endProgram();
    // The same end without the throw, for a caller that returns to the game's loop itself
    // and asks for nothing after it: a throw unwinds the whole game, which costs a victory
    // more than the rest of its end.
    void queueEnd();
    // What comes after waits `milliseconds` of the console's time.
    void waitMilliseconds(int milliseconds);

    // Plays everything whose time has come. Returns when the next queued operation is due,
    // or nothing when all have played (a line is read, or the program has ended).
    // Inline, so that the optional is made in the caller's registers (see playedNow).
    std::optional<Nanos> advance() {
        if (idle()) return std::nullopt;  // the common case: all played
        const Nanos due = advanceQueue();
        return due == playedNow ? std::nullopt : std::optional(due);
    }
    // Nothing is queued: all the game has asked for has been played.
    bool idle() const { return steps_.empty() && !pauseUntil_; }
    // The program stops now with `status` (a signal, the display gone): the sound is
    // silenced, the queue dropped and the display handed back. Ignored once finished.
    void interrupt(int status);
    // Once the program has ended: the status it exits with.
    std::optional<int> finished() const { return finished_; }
    Clock& clock() { return clock_; }
    FrontEnd& frontEnd() { return frontEnd_; }

    // For simple blocking drivers and tests: plays everything queued, waiting on the clock
    // for each time (a virtual clock jumps). False if a wait was cut short: the program has
    // then been interrupted with the wait's status.
    bool settle();
    // The same with a line read from the front end's keys: the command, or ProgramExit at
    // its end. A key due at a time (WaitOn::at) is waited for on the clock; none ready and
    // nothing to wait for is the end of input (the one driver waits on anything else).
    std::string readLine(std::string_view prompt);

    const Screen& screen() const { return screen_; }
    // What the console printed, as lines; give it a reader to follow it.
    Transcript& transcript() { return transcript_; }

    // The screen, the line being read, the music settings and the transcript's place, as a
    // saved state (the sound queue and the front end are saved by their owners). Load takes
    // only what the console can hold: printable text, positions on the screen, colours,
    // modes and music settings in range, a queue that plays for a day at most. A load that
    // throws StateError leaves the console part loaded: load into one to throw away.
    void save(StateWriter& out) const;
    void load(StateReader& in);

    // One queued operation: what the game asked for, as data.
    struct Step {
        enum class Kind : std::uint8_t {
            Clear,
            ScreenMode,
            Colors,
            Move,
            Text,
            Line,
            LineEnd,     // the screen
            Show,        // shown (paced: once every changed cell has had its frame)
            Pause,       // args[0] milliseconds from when it is reached
            Music,       // text: a music string, parsed when reached
            Tone,        // args: a sound entry's divisor, sound and silent ticks
            NearlyDone,  // args[0]: note ticks left of the last sound
            Prompt,      // text: written, the cursor turned on
            ReadBegun,   // the line editor takes keys
            End,         // once the sound has drained, the program ends
            Described,   // text: what the drawing so far reads as (last, so saved kinds keep their numbers)
        };
        Kind kind = Kind::Show;
        // The steps around it that it stands for: a queued move and the text it places, and
        // the show that follows, played as one and saved as the steps they are.
        std::uint8_t with = 0;
        std::array<int, 3> args{};
        // Its text, kept in the queue's own buffer: a plain value is copied and freed for
        // nothing.
        std::uint32_t textAt = 0;
        std::uint32_t textLength = 0;
    };
    static constexpr auto lastKind = Step::Kind::Described;
    // Step::with: a Move before a Text or Line (at args[0], args[1]; the text's own args
    // are none), a Show after a step that never waits and leaves the queue as it is.
    static constexpr std::uint8_t movedFirst = 1;
    static constexpr std::uint8_t shownAfter = 2;

private:
    struct ScreenMode {
        int mode;
        int colourSwitch;
        int page;
        friend bool operator==(const ScreenMode&, const ScreenMode&) = default;
    };

    void enqueue(Step::Kind kind, std::array<int, 3> args = {}, std::string_view text = {});
    // At the back of the queue, into the step there if it can stand for this one too. The
    // arguments by value, in registers: made on the stack by three stores and read back by
    // two loads, they stall every step queued.
    void queue(Step::Kind kind, std::array<int, 3> args, std::string_view text);
    void set(Step& step, Step::Kind kind, std::array<int, 3> args, std::string_view text);
    std::string_view textOf(const Step& step) const { return {texts_.data() + step.textAt, step.textLength}; }
    void popStep();
    void playNow(Step::Kind kind, std::array<int, 3> args, std::string_view text);
    // advance with something queued; playedNow once all have played.
    Nanos advanceQueue();
    // Plays one step at `now`; its due time if it cannot play yet, playedNow if it has played.
    // A plain number, not std::optional: GCC stores the optional's flag as a byte and loads
    // it back as a word, a stalled store on every step played.
    static constexpr Nanos playedNow = std::numeric_limits<Nanos>::min();
    Nanos play(Step::Kind kind, const std::array<int, 3>& args, std::string_view text, Nanos now);
    // The same for a step that stands for others: each played in turn, the step turned
    // into what is still to play before it is, so that it always saves as the steps left.
    Nanos playJoined(Step& step, Nanos now);
    // The notes of a music string, queued at the front in its place.
    void playMusicStep(std::string_view text);
    void placeCursor(int row, int column);
    void write(std::string_view text);
    void writeChar(char ch);
    void newLine();
    void fit(std::size_t length);
    void shown();
    void eraseOne();
    void endRead();
    // The last screen goes out unpaced, the transcript ends and the display is handed back.
    void finish(int status);

    FrontEnd& frontEnd_;
    Clock& clock_;
    SoundQueue& sound_;
    Options options_;
    Screen screen_;
    // Only when paced: it keeps a time for every cell.
    std::unique_ptr<ConsoleSpeed> speed_;
    Transcript transcript_;
    MusicSettings music_;
    std::vector<SoundEntry> notes_;
    std::string typed_;
    bool reading_ = false;
    StepQueue<Step> steps_;
    // The queued steps' texts, end to end; emptied whenever the queue is.
    std::string texts_;
    // A music string's text while its notes are queued in its place.
    std::string musicText_;
    // The pause being played: when it ends.
    std::optional<Nanos> pauseUntil_;
    // The front step's due time as last worked out: the next advance before it is cheap.
    std::optional<Nanos> due_;
    std::optional<int> finished_;
    // Mode -1: whatever the terminal was showing when the program started.
    ScreenMode mode_{-1, -1, -1};
};

}  // namespace console
