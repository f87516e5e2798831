#include "programs/saved_games/game_files.h"

#include <unistd.h>

#include "console/exit_status.h"
#include "programs/saved_games/kept_games.h"

namespace programs::saved_games {

namespace {

SavedGameNames continueNames(const std::string& path) {
    return {path, "quobb --continue " + shellWord(path), "name another file for a new game"};
}
SavedGameNames keptNames(const std::string& path) { return {path, "quobb --resume", "start a new game with: quobb"}; }

}  // namespace

std::optional<Refusal> openGameFiles(const FileOptions& options, console::Recording& recording, GameFiles& files) {
    const console::RecordedOptions asked = options.shown;
    std::optional<Refusal> refused;
    if (!options.replay.empty()) refused = openReplay(options.replay, asked, files.replayFile, recording);
    if (!refused && !options.continuePath.empty()) {
        const SavedGameNames names = continueNames(options.continuePath);
        files.goOn = names.goOn;
        refused = openSavedGame(names, asked, files.saved, recording);
    }
    if (!refused && options.resume) {
        const std::string folder = keptGamesFolder();
        const std::string path = folder.empty() ? std::string() : lastKeptGame(folder);
        if (path.empty()) {
            refused = Refusal{console::failedStatus,
                              "quobb: no game is kept to go on with: the terminal and the window keep the "
                              "game in progress when it stops before its end; start a new game with: quobb\n"};
        } else {
            files.kept = true;
            files.goOn = keptNames(path).goOn;
            refused = openSavedGame(keptNames(path), asked, files.saved, recording);
        }
    }
    if (!refused && !options.record.empty()) {
        Refusal why;
        files.record = openRecord(options.record, why);
        if (!files.record) refused = why;
    }
    return refused;
}

void keepGame(const FileOptions& options, std::string_view frontEnd, console::Recording& recording, GameFiles& files) {
    if (files.saved || options.noSave || options.fast || !options.replay.empty()) return;
    if (frontEnd != "terminal" && frontEnd != "window") return;
    const std::string folder = keptGamesFolder();
    if (folder.empty()) return;
    if (const std::string why = makeKeptGamesFolder(folder); !why.empty()) {
        files.notKept = "quobb: the game was not kept: cannot make " + why + "\n";
        return;
    }
    const std::string path = newKeptGamePath(folder);
    if (const auto refused = openSavedGame(keptNames(path), options.shown, files.saved, recording)) {
        // Why, without what a player who named the file would do instead.
        const std::string& why = refused->message;
        const std::size_t start = std::string_view("quobb: ").size();
        files.notKept = "quobb: the game was not kept: " + why.substr(start, why.find(';') - start) + "\n";
        return;
    }
    files.kept = true;
    files.goOn = keptNames(path).goOn;
    // Games begun and never gone on with are not kept for ever: the last few are.
    forgetOldKeptGames(folder, path, 3);
}

ClosedFiles closeGameFiles(GameFiles& files, bool finished, bool failedWrite, int& status) {
    ClosedFiles closed;
    if (files.saved) {
        if (files.kept && (finished || files.saved->keyless())) {
            // Nothing to go on with: a game won or lost, or one left before its first key.
            ::unlink(files.saved->path().c_str());
        } else if (!failedWrite && !finished) {
            closed.goOn = "quobb: the game is kept; " + files.goOn + " goes on from where it stopped\n";
        }
    }
    for (auto* writer : {&files.record, &files.saved}) {
        if (!*writer) continue;
        if (const std::string why = (*writer)->close(); !why.empty() && !failedWrite) {
            closed.told += why;
            closed.goOn.clear();
            if (status == 0) status = console::failedStatus;
        }
    }
    closed.told += files.notKept;
    return closed;
}

}  // namespace programs::saved_games
