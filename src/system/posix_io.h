#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sys {

// What a write does when a descriptor left non-blocking is full: fail (errno EAGAIN), or
// wait until it can take more.
enum class WhenFull { Fail, Wait };

// Writes all of `text`, through interrupted and partial writes; false, with errno telling
// why, if not everything could be written.
bool writeAll(int fd, std::string_view text, WhenFull whenFull = WhenFull::Fail);

// Appends what `fd` holds to `text`, up to its end or until `text` is longer than `limit`;
// false, with errno telling why, if a read failed.
bool readAll(int fd, std::string& text, std::size_t limit);

}  // namespace sys
