#include "app/CDravelloApp.h"

#include "app/QtTranslations.h"
#include "app/RestartRegistration.h"
#include "app/SingleInstance.h"
#include "batch/ConvertWorker.h"
#include "run/InterruptNotifier.h"
#include "ui/CDravelloDlg.h"
#include "ui/MessageBoxPresenter.h"
#include "ui/Resources.h"
#include "ui/SystemDesktopShell.h"
#include "ui/UiFont.h"

namespace dravello {

CDravelloApp::CDravelloApp(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationVersion(QStringLiteral(DRAVELLO_VERSION));
    UseChineseUiFontEverywhere();
    InstallQtTranslations(*this);
}

int CDravelloApp::InitInstance() {
    SingleInstance instance;
    if (!instance.claim()) return 0;
    RegisterForRestart();

    setWindowIcon(ApplicationIcon());
    MessageBoxPresenter presenter;
    SystemDesktopShell shell;
    CDravelloDlg window(presenter, shell);
    connect(&instance, &SingleInstance::activationRequested, &window, [&window] {
        window.show();
        window.raise();
        window.activateWindow();
        QApplication::alert(&window);
    });
    // Ctrl-C in the terminal or a termination request ends the program as the window's
    // close does, so that no engine or temp folder outlives it.
    InterruptNotifier interrupt;
    interrupt.whenInterrupted(&window, [&window](int) { window.CloseWithoutQuestion(); });
    interrupt.setLastCleanup(ReleaseRunResourcesBefore);
    window.exec();
    // The window has stopped any run in progress; the engine and the temp folder go too.
    ReleaseRunResources();
    return 0;
}

}  // namespace dravello
