#include "app/QtTranslations.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace dravello {

void InstallQtTranslations(QCoreApplication& app) {
    auto* translator = new QTranslator(&app);
    // qtbase holds the texts of the message boxes and of the file dialogs.
    if (translator->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

}  // namespace dravello
