#pragma once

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
    // No function-key legend is ever shown, so there is nothing to hide.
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
    // Shows the prompt, edits a line with the keyboard and returns the command it yields.
    // At the end of input the program ends as by endProgram.
    std::string readLine(std::string_view prompt);
    // The same turned inside out, for a caller that owns the keyboard: beginRead shows the
    // prompt, then each key goes to takeKey, which gives the command once Enter ends the
    // line. End of input and Interrupt end the program as in readLine.
    void beginRead(std::string_view prompt);
    std::optional<std::string> takeKey(const Key& key);
    // A line is being read: its prompt is up and Enter has not yet come.
    bool reading() const { return reading_; }
    // Letters typed now are taken as upper case.
    bool capsLock() const { return options_.capsLock; }
    // The next key from the front end (blocks); Interrupt when the program must stop.
    Key waitKey() { return frontEnd_.waitKey(); }
    // Queues the notes of a music macro string; in foreground mode waits until they have
    // nearly finished.
    void playMusic(std::string_view music);
    // Queues one tone; waits only while the queue is full.
    void playTone(int frequency, int clockTicks);
    // Lets every queued sound finish, hands the display back and ends the program.
    [[noreturn]] void endProgram();

    // Waits `milliseconds` of the console's time (none at all in virtual time's real time).
    void waitMilliseconds(int milliseconds);

    const Screen& screen() const { return screen_; }
    // What the console printed, as lines; give it a reader to follow it.
    Transcript& transcript() { return transcript_; }

    // The screen, the line being read, the music settings and the transcript's place, as a
    // saved state (the sound queue and the front end are saved by their owners). A load
    // that throws StateError leaves the console part loaded: load into one to throw away.
    void save(StateWriter& out) const;
    void load(StateReader& in);

private:
    struct ScreenMode {
        int mode;
        int colourSwitch;
        int page;
        friend bool operator==(const ScreenMode&, const ScreenMode&) = default;
    };

    void write(std::string_view text);
    void writeChar(char ch);
    void newLine();
    void fit(std::size_t length);
    void shown();
    void eraseOne();
    void endRead();
    void queue(const SoundEntry& entry);
    // The last screen goes out unpaced, the transcript ends and the display is handed back.
    void finish();
    [[noreturn]] void abandon(int status);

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
    // Mode -1: whatever the terminal was showing when the program started.
    ScreenMode mode_{-1, -1, -1};
};

}  // namespace console
