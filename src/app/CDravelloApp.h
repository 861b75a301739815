#pragma once

#include <QApplication>

namespace dravello {

// The desktop program: one instance per user, whose whole life is the main window.
class CDravelloApp final : public QApplication {
    Q_OBJECT
  public:
    // Sets up what every window of the program shares: the Chinese face as the default font,
    // and Qt's own texts (standard buttons, file dialogs) in the user's language.
    CDravelloApp(int& argc, char** argv);

    // Ends at once when another instance runs (after asking it to show its window);
    // otherwise shows the main window modally until it closes. Returns the exit status.
    int InitInstance();
};

}  // namespace dravello
