// The test programs' main: GoogleTest's, ending the program as Dravello's own programs end.
#include <gtest/gtest.h>

#include "platform/ProcessLife.h"

int main(int argc, char** argv) {
    dravello::BeginProcess();
    testing::InitGoogleTest(&argc, argv);
    const int failed = RUN_ALL_TESTS();
    dravello::EndProcess(failed);
}
