#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    // Log stamps and time strings are local time: fix the zone so tests read the same everywhere.
    setenv("TZ", "UTC", 1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
