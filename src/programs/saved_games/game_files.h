#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "console/recording.h"
#include "programs/saved_games/recording_files.h"

namespace programs::saved_games {

// What the command line asks of a game's files.
struct FileOptions {
    std::string replay;              // a recording to play ("": none)
    std::string continuePath;        // a saved game of the player's own ("": none)
    bool resume = false;             // the last game the terminal or the window kept
    std::string record;              // where every key goes ("": nowhere)
    bool noSave = false;             // nothing kept
    bool fast = false;               // virtual time: nothing kept unless asked
    console::RecordedOptions shown;  // the options asked for that change what is shown
};

// The files a game reads and writes its keys in, and what is said of them at the end.
struct GameFiles {
    ReplayFile replayFile;
    std::unique_ptr<RecordingWriter> record;
    std::unique_ptr<RecordingWriter> saved;
    // The saved game is one the terminal or the window keeps (not one named by --continue).
    bool kept = false;
    std::string goOn;  // the command that goes on with it
    // Why the game could not be kept, for the end ("": it was, or was not to be).
    std::string notKept;
};

// The recordings and the saved game named on the command line, read and checked before
// anything is shown into `recording` (the replay's or the saved game's), or the refusal.
std::optional<Refusal> openGameFiles(const FileOptions& options, console::Recording& recording, GameFiles& files);

// The terminal and the window keep the game in progress, as the page does, unless told not
// to or given keys of another's (a replay); plain text, virtual time and programs keep
// nothing unless asked. A game that cannot be kept is played all the same (`notKept` says
// why at the end). `frontEnd`: the name of the front end the game is played in.
void keepGame(const FileOptions& options, std::string_view frontEnd, console::Recording& recording, GameFiles& files);

// What is to be said once the game's files are closed: a failure or why the game was not
// kept, then, last of all, how to go on with a game that stopped before its end.
struct ClosedFiles {
    std::string told;
    std::string goOn;
};

// The game's files closed: a saved game that ended by itself (`finished`) is finished in its
// file (a kept one is forgotten); a write that failed is the program's failure (status 1),
// told unless it was already (`failedWrite`).
ClosedFiles closeGameFiles(GameFiles& files, bool finished, bool failedWrite, int& status);

}  // namespace programs::saved_games
