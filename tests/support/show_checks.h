#pragma once

// Checks on the falling title and the sliding lines, made on the frames a ProbeFrontEnd kept.

#include <string>
#include <string_view>
#include <vector>

#include "probe_rig.h"

namespace testing_support {

// Row 13 once the title has fallen: its letters in columns 27, 29, ... 53, column 37 blank.
std::string fallenTitleRow();

// Every title column, frame by frame: at most one letter in rows 1 to 14, standing on rows
// 2, 3, ... 13 in turn, blank above it; the gap's column stays blank throughout.
void expectTitleFalls(const std::vector<ProbeFrontEnd::Frame>& frames);

// Row 15 after each step i of a slide holds `left` from column 1 + i and `right` from column
// `rightStart` - i and nothing else; the steps are seen in order.
void expectSlideSteps(const std::vector<ProbeFrontEnd::Frame>& frames, std::string_view left, std::string_view right,
                      int steps, int rightStart);

// The frames kept while exactly `clearings` clears had been made.
std::vector<ProbeFrontEnd::Frame> framesAfterClearing(const ProbeFrontEnd& host, std::size_t clearings);

}  // namespace testing_support
