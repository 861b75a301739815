#include "app/QtTranslations.h"

#include <QLibraryInfo>
#include <QLocale>

namespace dravello {

QTranslator* InstallQtTranslations(QGuiApplication& app) {
    auto* translator = new QTranslator(&app);
    // qtbase holds the texts of the message boxes and of the file dialogs.
    if (!translator->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        translator = nullptr;
    }
    // Installing a translation sets the application's layout direction from it, unless a
    // direction was set explicitly: this one is kept through any later change of language.
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    return translator;
}

}  // namespace dravello
