// Test entry point: the library is brought up once, as the program does.
#include <gtest/gtest.h>

#include "core/init.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    mirn::init();
    return RUN_ALL_TESTS();
}
