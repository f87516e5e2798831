#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace console {

// A typed line holds at most this many characters; further printable keys are ignored.
constexpr std::size_t maxLineLength = 255;

// The command a typed line yields: leading blanks dropped, then either the text between a
// double quote and the next one (or the end), or the text up to the first comma. The rest
// of the line is dropped without a word.
std::string lineResult(std::string_view typed);

}  // namespace console
