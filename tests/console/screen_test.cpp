#include <gtest/gtest.h>

#include "console/number_format.h"

TEST(NumberFormat, WholeNumbersHaveSignPositionAndTrailingBlank) {
    EXPECT_EQ(console::formatNumber(20), " 20 ");
    EXPECT_EQ(console::formatNumber(100), " 100 ");
    EXPECT_EQ(console::formatNumber(0), " 0 ");
    EXPECT_EQ(console::formatNumber(-5), "-5 ");
}
