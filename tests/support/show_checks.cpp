#include "show_checks.h"

#include <gtest/gtest.h>

namespace testing_support {

namespace {
constexpr std::string_view title = "QUOBB VELDRAKE";
}

std::string fallenTitleRow() {
    std::string row(26, ' ');
    for (std::size_t i = 0; i < title.size(); ++i) {
        row += title[i];
        if (i + 1 < title.size()) row += ' ';
    }
    return row;
}

void expectTitleFalls(const std::vector<ProbeFrontEnd::Frame>& frames) {
    ASSERT_FALSE(frames.empty());
    for (int i = 1; i <= 14; ++i) {
        const int column = 2 * i + 25;
        const char letter = title[static_cast<std::size_t>(i - 1)];
        SCOPED_TRACE("column " + std::to_string(column));
        std::vector<int> restsOn;  // the row of the letter in every frame that shows it
        for (const ProbeFrontEnd::Frame& frame : frames) {
            int shown = 0;
            for (int row = 1; row <= 14; ++row) {
                const char ch = frame.screen.at(row, column).ch;
                if (ch == ' ') continue;
                ++shown;
                EXPECT_EQ(ch, letter) << "row " << row;
                if (restsOn.empty() || restsOn.back() != row) restsOn.push_back(row);
            }
            ASSERT_LE(shown, 1) << "a letter was left behind above the falling one";
        }
        std::vector<int> expected;
        if (letter != ' ') {
            for (int row = 2; row <= 13; ++row) expected.push_back(row);
        }
        EXPECT_EQ(restsOn, expected);
        EXPECT_EQ(frames.back().screen.at(13, column).ch, letter);
    }
}

void expectSlideSteps(const std::vector<ProbeFrontEnd::Frame>& frames, std::string_view left, std::string_view right,
                      int steps, int rightStart) {
    std::size_t next = 0;
    for (int i = 1; i <= steps; ++i) {
        const int leftEnd = i + static_cast<int>(left.size());  // last column of left
        const int rightFrom = rightStart - i;
        std::string expected(static_cast<std::size_t>(i), ' ');
        expected += left;
        expected += std::string(static_cast<std::size_t>(rightFrom - leftEnd - 1), ' ');
        expected += right;
        expected += std::string(static_cast<std::size_t>(80 - (rightFrom - 1 + static_cast<int>(right.size()))), ' ');
        bool found = false;
        while (next < frames.size() && !found) {
            found = frames[next++].screen.rowText(15) == expected;
        }
        EXPECT_TRUE(found) << "row 15 after step " << i << " should read [" << expected << "]";
        if (!found) return;
    }
}

std::vector<ProbeFrontEnd::Frame> framesAfterClearing(const ProbeFrontEnd& host, std::size_t clearings) {
    std::vector<ProbeFrontEnd::Frame> out;
    for (const ProbeFrontEnd::Frame& frame : host.frames()) {
        if (frame.clearingsBefore == clearings) out.push_back(frame);
    }
    return out;
}

}  // namespace testing_support
