#include "console/number_format.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace console {

std::string formatNumber(float value) {
    std::string out(1, std::signbit(value) && value != 0.0f ? '-' : ' ');
    const float magnitude = std::fabs(value);
    char digits[48];
    if (std::isfinite(magnitude) && magnitude == std::floor(magnitude) && magnitude < 1e7f) {
        const auto whole = static_cast<long long>(magnitude);
        const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, whole);
        out.append(digits, end);
    } else {
        const int n = std::snprintf(digits, sizeof digits, "%.7G", static_cast<double>(magnitude));
        out.append(digits, static_cast<std::size_t>(n > 0 ? n : 0));
    }
    out.push_back(' ');
    return out;
}

}  // namespace console
