#pragma once

// The verbs a player's line begins with, each word spelled here alone: the dispatcher routes
// by them, each command (the endgame's too) tests its own, and --help lists them. The
// equipment's whole lines ("WEAR SEATBELT") are checked, where they are written, to begin
// with their verb's word.
// Header only and on the standard library alone, so that a program lists them without the
// game (the directions and looking are the world's spellings, world/room_table.h).

#include <array>
#include <string_view>

namespace game::commands {

struct Verb {
    std::string_view word;    // as typed: upper case, case significant
    std::string_view object;  // what follows it in --help ("x", "x ON y"); "" for nothing
    std::string_view help;    // its line in --help; "" leaves it unlisted
};

namespace verbs {
// clang-format off
//                          word       object    help
inline constexpr Verb take{"TAKE",     "x",      "pick up the thing named x, as the room names it"};
inline constexpr Verb drop{"DROP",     "x",      "put down something you carry"};
inline constexpr Verb examine{"EXAMINE", "x",    "look closely at something you carry"};
inline constexpr Verb inventory{"INV", "",       "list what you carry"};
inline constexpr Verb put{"PUT",       "x ON y", "fix one thing you carry onto another"};
inline constexpr Verb wear{"WEAR",     "x",      "put something on"};
inline constexpr Verb remove{"REMOVE", "x",      "take something off, or off what it is on"};
inline constexpr Verb gas{"GAS",       "x",      "fill something up, where there is gas to be had"};
inline constexpr Verb deposit{"DEPOSIT", "x",    "feed a valuable into the machine, downstairs"};
inline constexpr Verb win{"WIN",       "",       "claim your win, once the machine says 100 points"};
// Refused with a pointer to TAKE, so not worth listing.
inline constexpr Verb get{"GET",       "",       ""};
// clang-format on
}  // namespace verbs

// What --help says of the directions (spelled by the world's table) and of looking.
inline constexpr std::string_view goHelp = "go that way";
inline constexpr std::string_view lookHelp = "show the room and what lies in it again";

// The verbs in the order --help lists them, after the directions and looking.
inline constexpr std::array<const Verb*, 10> listedVerbs{
    &verbs::take, &verbs::drop,   &verbs::examine, &verbs::inventory, &verbs::put,
    &verbs::wear, &verbs::remove, &verbs::gas,     &verbs::deposit,   &verbs::win,
};

// True when the whole line `phrase` is `verb`'s: its word, one blank and the rest.
constexpr bool isPhraseOf(std::string_view phrase, const Verb& verb) {
    return phrase.size() > verb.word.size() + 1 && phrase.starts_with(verb.word) && phrase[verb.word.size()] == ' ';
}

}  // namespace game::commands
