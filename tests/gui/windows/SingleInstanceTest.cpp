// One running instance on Windows: the named mutex (also one this user may not open), and a
// second start's hand-over to the first instance's window, found by its title.

#include <windows.h>
// (after windows.h, which it needs)
#include <sddl.h>

#include <QCoreApplication>
#include <QWidget>
#include <memory>

#include "../GuiTestSupport.h"
#include "app/SingleInstance.h"
#include "ui/UiTexts.h"

using namespace dravello;

namespace {

// A name of this test run's own, so that a running desktop program is never involved.
QString TestKey() {
    return QStringLiteral("Dravello-test-%1").arg(QCoreApplication::applicationPid());
}

TEST(SingleInstance, TheNamedMutexLetsOneInstanceRunAtATime) {
    auto first = std::make_unique<SingleInstance>(TestKey());
    EXPECT_TRUE(first->claim());
    EXPECT_FALSE(SingleInstance(TestKey()).claim());
    first.reset();  // the mutex goes with the instance that holds it
    EXPECT_TRUE(SingleInstance(TestKey()).claim());
}

// An instance started elevated (from an installer) makes its mutex with a DACL that only
// administrators pass: a normal start may not open it, and must not carry on as the first.
TEST(SingleInstance, AMutexThatMayNotBeOpenedIsARunningInstance) {
    PSECURITY_DESCRIPTOR nobody = nullptr;  // an empty DACL: no access for anyone
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:", SDDL_REVISION_1,
                                                                     &nobody, nullptr));
    SECURITY_ATTRIBUTES attributes{sizeof attributes, nobody, FALSE};
    const HANDLE other =
        CreateMutexW(&attributes, FALSE, reinterpret_cast<LPCWSTR>(TestKey().utf16()));
    LocalFree(nobody);
    ASSERT_NE(other, nullptr) << GetLastError();
    const HANDLE reopened =
        CreateMutexW(nullptr, FALSE, reinterpret_cast<LPCWSTR>(TestKey().utf16()));
    const DWORD error = GetLastError();
    if (reopened) CloseHandle(reopened);
    if (error != ERROR_ACCESS_DENIED) {
        CloseHandle(other);
        GTEST_SKIP() << "this system lets the mutex be opened all the same (" << error << ")";
    }

    EXPECT_FALSE(SingleInstance(TestKey()).claim());
    CloseHandle(other);
}

TEST(SingleInstance, ASecondStartShowsTheFirstInstancesWindow) {
    QWidget window;
    window.setWindowTitle(TheUiTexts().windowTitle);
    const HWND handle = reinterpret_cast<HWND>(window.winId());  // made, not shown
    ASSERT_FALSE(IsWindowVisible(handle));
    SingleInstance first(TestKey());
    ASSERT_TRUE(first.claim());

    EXPECT_FALSE(SingleInstance(TestKey()).claim());

    EXPECT_TRUE(IsWindowVisible(handle));
}

// A first window that the user minimised comes back to its place, not just to the task bar.
TEST(SingleInstance, ASecondStartRestoresAMinimisedWindow) {
    QWidget window;
    window.setWindowTitle(TheUiTexts().windowTitle);
    window.showMinimized();
    const HWND handle = reinterpret_cast<HWND>(window.winId());
    QCoreApplication::processEvents();
    ASSERT_TRUE(IsIconic(handle));
    SingleInstance first(TestKey());
    ASSERT_TRUE(first.claim());

    EXPECT_FALSE(SingleInstance(TestKey()).claim());

    EXPECT_FALSE(IsIconic(handle));
    EXPECT_TRUE(IsWindowVisible(handle));
}

}  // namespace
