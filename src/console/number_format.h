#pragma once

#include <string>

namespace console {

// A number as printNumber writes it: a sign position (blank or minus), the digits, and
// one trailing blank. Whole numbers have no leading zeros; others show up to seven
// significant digits.
std::string formatNumber(float value);

}  // namespace console
