#pragma once

#include <QCoreApplication>

namespace dravello {

// Installs Qt's own translations for the user's languages (the locale's, and LANGUAGE's
// list), so that the standard buttons of the message boxes and the file and folder dialogs
// speak the user's language, as the system's own boxes do; the program's own texts are not
// translated and stay as they are. Without a translation (an English desktop, or the
// translations not installed) Qt's texts stay English.
void InstallQtTranslations(QCoreApplication& app);

}  // namespace dravello
