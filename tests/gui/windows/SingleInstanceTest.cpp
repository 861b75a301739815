// One running instance on Windows: the named mutex, and a second start's hand-over to the
// first instance's window, found by its title.

#include <windows.h>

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

}  // namespace
