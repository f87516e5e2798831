#pragma once

#include <string>

// The games the terminal and the window keep without being asked, as the page keeps its game
// in progress: each in a file of its own in the user's state folder, so that two games at once
// never share one. A game that ends by itself is not kept; `quobb --resume` goes on with the
// last one that stopped before its end.
namespace programs::saved_games {

// $XDG_STATE_HOME/quobb (when XDG_STATE_HOME is an absolute path), else
// $HOME/.local/state/quobb; "" when there is no home to keep games in.
std::string keptGamesFolder();

// The folder made (with its parents, for the user alone), or why not: "" if it is there.
std::string makeKeptGamesFolder(const std::string& folder);

// A name no kept game has yet: game-<date>-<time>-<pid>.rec in `folder`.
std::string newKeptGamePath(const std::string& folder);

// The kept game changed last that no game is playing now: its path, "" if there is none.
std::string lastKeptGame(const std::string& folder);

// Forgets the kept games beyond the `keep` changed last, but for `current` and those being
// played, so that games begun and never gone on with do not pile up.
void forgetOldKeptGames(const std::string& folder, const std::string& current, int keep);

}  // namespace programs::saved_games
