// The first instance signs up with Windows' Restart Manager at start-up.
#include <windows.h>

#include "../GuiTestSupport.h"
#include "app/RestartRegistration.h"

using namespace dravello;

namespace {

TEST(RestartRegistration, TheProcessIsSignedUpForARestart) {
    RegisterForRestart();
    WCHAR commandLine[RESTART_MAX_CMD_LINE] = {};
    DWORD length = RESTART_MAX_CMD_LINE;
    // Starts as all ones, so that the 0 expected below can only come from the call having written
    // it.
    DWORD flags = 0xFFFFFFFF;
    const HRESULT asked =
        GetApplicationRestartSettings(GetCurrentProcess(), commandLine, &length, &flags);
    if (asked == E_NOTIMPL) GTEST_SKIP() << "this system keeps no restart settings (Wine)";
    // A process that never signed up gets a failure code here, so S_OK already shows the
    // registration.
    ASSERT_EQ(asked, S_OK) << std::hex << asked;
    EXPECT_EQ(flags, 0u);
}

}  // namespace
