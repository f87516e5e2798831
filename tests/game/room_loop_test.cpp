#include <gtest/gtest.h>

#include "headless.h"

using testing_support::Headless;
using testing_support::trimmedRow;

TEST(FirstScreen, ShowsOpeningLinesYourRoomAndItsItems) {
    Headless h;
    h.runGame();
    const std::vector<std::string> expected{
        "YOU KNOW THERE IS GOLD SOMEWHERE IN THIS HOUSE!",
        "YOU CAN'T FIND IT BECAUSE YOUR QUOBB VELDRAKE!",
        "YOUR ROOM.",
        "",
        "THERE ISN'T MUCH IN THIS EMPTY ROOM THESE DAYS.",
        "THE SHUTTLE IS HERE.",
        "THE GLASS IS HERE.",
        ">",
    };
    EXPECT_EQ(h.host.lines(), expected);
}
