#pragma once

// The codes of the keys the page hands over beyond the printable characters, which are their
// own codes (32 to 126). The build makes the page's page_key_codes.js from this file
// (page_key_codes.cmake reads each `inline constexpr int` line), so that the page and the
// module cannot come to number a key differently.

namespace front_ends::web::page_key_codes {

inline constexpr int backspace = 256;
inline constexpr int left = 257;
inline constexpr int escape = 258;
inline constexpr int enter = 259;
// The page's CAPS button: the game's Caps Lock key.
inline constexpr int capsLock = 260;

}  // namespace front_ends::web::page_key_codes
