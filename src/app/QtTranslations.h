#pragma once

#include <QGuiApplication>
#include <QTranslator>

namespace dravello {

// Installs Qt's own translations for the user's languages (the locale's, and LANGUAGE's
// list), so that the standard buttons of the message boxes and the file and folder dialogs
// speak the user's language, as the system's own boxes do; the program's own texts are not
// translated and stay as they are. Without a translation (an English desktop, or the
// translations not installed) Qt's texts stay English. The translation of a right-to-left
// language would turn the application's layout right-to-left and mirror every window: the
// windows keep the program's own left-to-right layout on every desktop. Returns the
// translator installed (owned by `app`), null when there is none.
QTranslator* InstallQtTranslations(QGuiApplication& app);

}  // namespace dravello
