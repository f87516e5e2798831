#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "console/recording.h"

// The files of recordings and saved games: --record, --replay, --continue and the games the
// terminal and the window keep. What the game writes, it reads back, in memory that does not
// grow with the file; what cannot be used is told in a player's words, then in detail.
namespace programs::saved_games {

// A file that cannot be used: the status, and what the player is told (whole lines, each
// beginning "quobb: ").
struct Refusal {
    int status = 0;
    std::string message;
};

// A write that failed: the game stops at once, and its message says what was kept.
struct WriteFailed : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Where the keys of a game go: whole lines only. A write that fails (a full disk, an I/O
// error) cuts the file back to its last whole line and throws WriteFailed, so the game stops
// with the file still one to go on from.
class RecordingWriter {
public:
    enum class Pace {
        // A saved game: each key with one write as it comes, each Enter forced to the disk, so a
        // crash or a kill loses at most the key being typed, a power cut the line.
        EachKey,
        // A recording: gathered, and written when 20 ms have passed since the last write or
        // 64 KiB are held, and at the end; a key typed after a pause goes out at once.
        Gathered,
    };
    // `size`: the bytes the file holds, all whole lines. `goOn`: how the player goes on from
    // what was kept ("" for a recording), for the failure's message.
    RecordingWriter(int fd, std::string path, Pace pace, std::uint64_t size, std::string goOn);
    ~RecordingWriter();
    RecordingWriter(const RecordingWriter&) = delete;
    RecordingWriter& operator=(const RecordingWriter&) = delete;

    // The writer a front end is handed (`context`: this writer).
    static void write(void* context, std::string_view text);
    void append(std::string_view text);
    // Writes what is held and closes the file: the failure's message, "" if none.
    std::string close();

    int fd() const { return fd_; }
    const std::string& path() const { return path_; }
    // The file holds no key: a game that has not begun.
    bool keyless() const { return !anyKey_; }
    void setKeyless(bool keyless) { anyKey_ = !keyless; }

private:
    // Writes what is held; on a failure, the file is cut back and the message kept.
    bool flush();
    std::string failure(int error) const;

    int fd_;
    std::string path_;
    Pace pace_;
    std::uint64_t size_;  // on disk, whole lines
    std::string goOn_;
    std::string held_;
    std::chrono::steady_clock::time_point lastWrite_;
    bool anyKey_ = false;
    std::string failed_;
};

// --record FILE: created, or emptied (the recording's front end begins it).
std::unique_ptr<RecordingWriter> openRecord(const std::string& path, Refusal& refusal);

// A recording opened to be played: checked through once, then read again as it is played
// (through its own descriptor, which this holds).
class ReplayFile {
public:
    ReplayFile() = default;
    ~ReplayFile();
    ReplayFile(const ReplayFile&) = delete;
    ReplayFile& operator=(const ReplayFile&) = delete;
    int fd = -1;
};

// --replay FILE: the recording to play, checked; a pipe is read as it is played (a fault in
// it then stops the game, as RecordingError).
std::optional<Refusal> openReplay(const std::string& path, const console::RecordedOptions& asked, ReplayFile& file,
                                  console::Recording& recording);

// How a saved game is named to the player, for its messages.
struct SavedGameNames {
    std::string path;
    // The command that goes on with it ("quobb --continue FILE", "quobb --resume").
    std::string goOn;
    // What the player does for a new game instead ("name another file for a new game").
    std::string instead;
};

// A saved game played on: read and checked (and then played again from its file) if it is
// there, created whole if it is not. Held locked while it is played, so that a second game
// on it is refused. The status, with what to say, if the game cannot go on.
std::optional<Refusal> openSavedGame(const SavedGameNames& names, const console::RecordedOptions& asked,
                                     std::unique_ptr<RecordingWriter>& writer, console::Recording& saved);

// A new file created whole with `text` (a temporary file in the same folder, named into
// place only once written, never over a file that is there): its descriptor, held locked,
// or -1 with errno (EEXIST: a file of that name is there).
int createWhole(const std::string& path, std::string_view text);

// `text` as a shell would read it back as one word.
std::string shellWord(const std::string& text);
// A size as a player reads it: "512 bytes", "48 KiB", "100 MiB".
std::string sizeText(std::uint64_t bytes);

}  // namespace programs::saved_games
